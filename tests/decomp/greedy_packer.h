// The classic packer of the LZHUF format, for tests and benchmarks: at every step the longest match
// within the 4,096-byte window (the nearest of equal length), else a literal. Written separately from
// the product's packer and decoder, so that each checks the others. Its encoder also writes hand-made
// item lists, for streams the packers would never produce.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// One item of a code stream: a literal byte (length 1), or a match of 3 to 60 bytes that copies from
// `value` + 1 bytes back (the position value P, 0 to 4095).
struct StreamItem {
  int length = 1;
  int value = 0;
};
inline StreamItem Literal(uint8_t byte) {
  return {1, byte};
}
inline StreamItem Copy(int length, int position) {
  return {length, position};
}

// A packed file: the 4-byte length `unpacked_length` (which need not agree with the items), then the
// items' codes, the last byte padded with zero bits.
std::vector<uint8_t> EncodeItems(uint32_t unpacked_length, std::span<const StreamItem> items);

std::vector<uint8_t> GreedyPack(std::span<const uint8_t> input);
