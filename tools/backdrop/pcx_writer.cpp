// PCX writer for planar 16-colour pictures.
#include "backdrop/pcx_writer.h"

#include <stdexcept>

namespace pcx {
namespace {

constexpr uint8_t kManufacturer = 0x0A;
constexpr uint8_t kVersion = 5;  // with palette
constexpr uint8_t kRunLengthEncoding = 1;
constexpr uint8_t kRunFlag = 0xC0;
constexpr size_t kLongestRun = 63;
constexpr uint16_t kColourPalette = 1;

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::vector<uint8_t> Header(const PlanarPicture& p) {
  std::vector<uint8_t> h(kHeaderBytes, 0);
  h[0] = kManufacturer;
  h[1] = kVersion;
  h[2] = kRunLengthEncoding;
  h[3] = 1;  // bits per pixel in each plane
  put16(h, 8, static_cast<uint16_t>(p.width - 1));
  put16(h, 10, static_cast<uint16_t>(p.height - 1));
  // The resolution of the screen the picture was made on, as paint programs of the time wrote it.
  put16(h, 12, p.width);
  put16(h, 14, p.height);
  for (size_t c = 0; c < p.palette.size(); ++c) {
    h[16 + 3 * c] = static_cast<uint8_t>(p.palette[c] >> 16);
    h[17 + 3 * c] = static_cast<uint8_t>(p.palette[c] >> 8);
    h[18 + 3 * c] = static_cast<uint8_t>(p.palette[c]);
  }
  h[65] = kPlanes;
  put16(h, 66, p.bytes_per_line);
  put16(h, 68, kColourPalette);
  return h;
}

void EncodePlaneLine(const uint8_t* line, size_t length, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < length;) {
    const uint8_t v = line[i];
    size_t n = 1;
    while (i + n < length && n < kLongestRun && line[i + n] == v) ++n;
    if (n > 1 || v >= kRunFlag) out.push_back(static_cast<uint8_t>(kRunFlag | n));
    out.push_back(v);
    i += n;
  }
}

}  // namespace

std::vector<uint8_t> Encode(const PlanarPicture& p) {
  const size_t line_bytes = size_t{p.bytes_per_line} * kPlanes;
  if (p.width == 0 || p.height == 0 || p.bytes_per_line < (p.width + 7) / 8 ||
      p.lines.size() != line_bytes * p.height)
    throw std::invalid_argument("pcx::Encode: the picture's size and its data do not match");
  std::vector<uint8_t> out = Header(p);
  for (size_t plane_line = 0; plane_line < size_t{p.height} * kPlanes; ++plane_line)
    EncodePlaneLine(&p.lines[plane_line * p.bytes_per_line], p.bytes_per_line, out);
  return out;
}

}  // namespace pcx
