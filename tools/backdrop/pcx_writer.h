// PCX writer for planar 16-colour pictures: 1 bit per pixel in each of 4 planes, run-length encoded, the
// kind of file the installer's backdrop loader reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pcx {

inline constexpr int kPlanes = 4;
inline constexpr size_t kHeaderBytes = 128;

struct PlanarPicture {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t bytes_per_line = 0;  // of one plane line; at least (width + 7) / 8
  // Scan lines from the top; each holds plane 0 to plane 3, bytes_per_line bytes each, bit 7 the leftmost
  // pixel.
  std::vector<uint8_t> lines;
  std::array<uint32_t, 16> palette{};  // 0xRRGGBB
};

// The whole file: the 128-byte header (version 5, encoding 1, the picture's own resolution, its palette)
// and the encoded plane lines. A run never crosses the end of a plane line, and every data byte of 0xC0
// or more goes out as a run.
std::vector<uint8_t> Encode(const PlanarPicture& picture);

}  // namespace pcx
