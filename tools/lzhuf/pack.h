// The packer: writes the packed-file format (4-byte unpacked length, then the LZHUF code stream).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lzhuf {

// Largest input the 32-bit length field can describe.
inline constexpr uint64_t kMaxInput = 0xFFFFFFFFu;

// Packs `input` (at most kMaxInput bytes; throws std::length_error beyond). The parse is chosen
// against the code lengths the adaptive code will have, block by block, so it packs smaller than
// taking the longest match at every step.
std::vector<uint8_t> pack(std::span<const uint8_t> input);

}  // namespace lzhuf
