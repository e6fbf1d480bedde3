// The packed-file format shared by the packer and the tool: constants of the LZHUF code and the fixed
// prefix code of a match position's upper six bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lzhuf {

inline constexpr int kWindow = 4096;  // dictionary size; a match reaches back at most this far
inline constexpr int kMaxMatch = 60;  // longest match
inline constexpr int kMinMatch = 3;   // shortest match
inline constexpr int kSymbols = 256 + kMaxMatch - kMinMatch + 1;  // 314: literals, then lengths 3..60
inline constexpr int kNodes = 2 * kSymbols - 1;                   // 627 tree nodes
inline constexpr int kRoot = kNodes - 1;
inline constexpr uint16_t kRebuildAt = 0x8000;      // the root count that triggers a rebuild
inline constexpr int kStart = kWindow - kMaxMatch;  // 4036: first write position; below it, spaces
inline constexpr size_t kHeaderBytes = 4;           // unpacked length, least significant byte first

constexpr int length_symbol(int length) {
  return 256 + length - kMinMatch;
}

// The prefix code of a position's upper six bits: per code length, how many codes have that length.
// Codes are assigned in increasing numeric order.
struct PositionCode {
  std::array<uint8_t, 64> bits{};    // code value, right-aligned
  std::array<uint8_t, 64> length{};  // code length, 3 to 8
};

constexpr PositionCode make_position_code() {
  constexpr std::array<int, 6> kCodesPerLength{1, 3, 8, 12, 24, 16};  // lengths 3 to 8
  PositionCode code;
  int upper = 0;
  int value = 0;
  for (int len = 3; len <= 8; ++len) {
    for (int k = 0; k < kCodesPerLength[static_cast<size_t>(len - 3)]; ++k, ++upper, ++value) {
      code.bits[static_cast<size_t>(upper)] = static_cast<uint8_t>(value);
      code.length[static_cast<size_t>(upper)] = static_cast<uint8_t>(len);
    }
    value <<= 1;  // canonical: the next length continues one bit further down
  }
  return code;
}
inline constexpr PositionCode kPositionCode = make_position_code();

// Bits a match position P (0..4095, the distance back minus one) takes in the stream.
constexpr int position_bits(int p) {
  return kPositionCode.length[static_cast<size_t>(p >> 6)] + 6;
}

}  // namespace lzhuf
