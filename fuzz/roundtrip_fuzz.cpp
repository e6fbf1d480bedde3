// Any input: our packer's output unpacks to the input with our decoder and with liblhasa's -lh1-
// decoder.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decomp/lhasa_unpack.h"
#include "fuzz_streams.h"
#include "lzhuf/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  const std::vector<uint8_t> packed = lzhuf::pack(input);
  std::vector<uint8_t> out;
  uint64_t written = 0;
  if (DecodeInMemory(packed.data(), packed.size(), &out, written) != 0 || out != input) __builtin_trap();
  if (size > 0 && LhasaUnpack(packed, size) != input) __builtin_trap();
  return 0;
}
