// A PCX reader of the tests' own, written from the file format alone: header fields, the run-length
// decoding of the plane lines, and the colour numbers of the pixels of a 4-plane picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct PcxFile {
  uint8_t manufacturer = 0, version = 0, encoding = 0, bits_per_pixel = 0;
  uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0, hres = 0, vres = 0;
  std::array<uint8_t, 48> palette{};  // 16 entries of red, green, blue
  uint8_t planes = 0;
  uint16_t bytes_per_line = 0, palette_info = 0;
  std::vector<std::vector<uint8_t>> plane_lines;  // decoded, in file order
  std::string fault;                              // the first way the data breaks the format, or empty
};

inline uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Decodes plane lines until the data ends. A run that reaches past the end of its plane line, or data
// that ends inside a plane line, is a fault.
inline PcxFile ReadPcx(const std::vector<uint8_t>& b) {
  PcxFile f;
  if (b.size() < 128) {
    f.fault = "shorter than the header";
    return f;
  }
  f.manufacturer = b[0], f.version = b[1], f.encoding = b[2], f.bits_per_pixel = b[3];
  f.xmin = Le16(b, 4), f.ymin = Le16(b, 6), f.xmax = Le16(b, 8), f.ymax = Le16(b, 10);
  f.hres = Le16(b, 12), f.vres = Le16(b, 14);
  for (size_t i = 0; i < 48; ++i) f.palette[i] = b[16 + i];
  f.planes = b[65];
  f.bytes_per_line = Le16(b, 66), f.palette_info = Le16(b, 68);
  if (f.bytes_per_line == 0) {
    f.fault = "no bytes per line";
    return f;
  }
  size_t at = 128;
  while (at < b.size() && f.fault.empty()) {
    std::vector<uint8_t> line;
    while (line.size() < f.bytes_per_line) {
      if (at >= b.size()) {
        f.fault = "the data ends inside plane line " + std::to_string(f.plane_lines.size());
        break;
      }
      const uint8_t v = b[at++];
      if (v < 0xC0) {
        line.push_back(v);
        continue;
      }
      const size_t n = v & 0x3F;
      if (at >= b.size() || line.size() + n > f.bytes_per_line) {
        f.fault = "a run crosses the end of plane line " + std::to_string(f.plane_lines.size());
        break;
      }
      line.insert(line.end(), n, b[at++]);
    }
    f.plane_lines.push_back(std::move(line));
  }
  return f;
}

// Colour number of pixel (x, y) of a 4-plane picture.
inline int PcxPixel(const PcxFile& f, int x, int y) {
  int colour = 0;
  for (int p = 0; p < 4; ++p) {
    const uint8_t byte = f.plane_lines[static_cast<size_t>(y) * 4 + p][static_cast<size_t>(x) / 8];
    colour |= ((byte >> (7 - x % 8)) & 1) << p;
  }
  return colour;
}

}  // namespace testing_support
