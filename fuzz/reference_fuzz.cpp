// Any packed file: the installer's decoder writes exactly the bytes the plain reference decoder reads
// from it, and ends with the result that matches how the reference ended.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_streams.h"
#include "reference_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  uint64_t written = 0;
  const int16_t result = DecodeInMemory(data, size, &out, written);
  const reference::Decoded expected = reference::Decode(data, size);
  switch (expected.outcome) {
    case reference::Outcome::no_header:
      if (result != -2) __builtin_trap();
      break;
    case reference::Outcome::complete:
      if (result != 0) __builtin_trap();
      break;
    case reference::Outcome::ran_out:
      if (result != -4) __builtin_trap();
      break;
  }
  if (out != expected.bytes) __builtin_trap();
  return 0;
}
