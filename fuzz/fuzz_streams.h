// What the fuzz targets run the decoder on: in-memory host streams, and stand-ins for the pointer and
// progress-bar calls that check they come in the order the decoder promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes `packed` with a fresh module state; `out` receives the output when not null. Returns Decode's
// result and stores the number of bytes written in `written`.
int16_t DecodeInMemory(const uint8_t* packed, size_t size, std::vector<uint8_t>* out, uint64_t& written);

// Balken calls of the last decode, after the checks of the bracketing ShowMouse calls.
struct BarCall {
  int32_t done = 0;
  int32_t total = 0;
};
const std::vector<BarCall>& BarCalls();
