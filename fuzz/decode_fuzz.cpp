// Any packed file: the decoder stays inside its tables and buffers, ends with a result, and what it
// wrote agrees with that result.
#include <cstddef>
#include <cstdint>

#include "fuzz_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t written = 0;
  const int16_t result = DecodeInMemory(data, size, nullptr, written);
  if (size < 4) {
    if (result != -2 || written != 0 || !BarCalls().empty()) __builtin_trap();
    return 0;
  }
  const uint64_t length = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint64_t>(data[3]) << 24;
  switch (result) {
    case 0:
      // Exactly the length, or a little more when the last match runs past it.
      if (written < length || written >= length + 60) __builtin_trap();
      if (length > 0 && (BarCalls().empty() || BarCalls().back().done != static_cast<int32_t>(written)))
        __builtin_trap();
      break;
    case -4:
      if (written >= length) __builtin_trap();
      break;
    default:
      __builtin_trap();
  }
  return 0;
}
