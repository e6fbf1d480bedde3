// Screen capture and the indexed-colour PNG writer.
#include "host/frame.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {

namespace {

// A plane byte's eight bits spread to bit 0 of eight bytes, its leftmost pixel (bit 7) in the lowest
// byte: four look-ups and shifts give the colour numbers of eight pixels.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int bit = 0; bit < 8; ++bit)
      if ((b >> bit) & 1) t[b] |= uint64_t{1} << (8 * (7 - bit));
  return t;
}();

}  // namespace

Frame capture_frame(const pc::Vga& vga) {
  Frame f;
  uint8_t* out = f.pixels.data();
  for (uint16_t off = 0; off < pc::kBytesPerRow * pc::kScreenHeight; ++off) {
    const uint64_t eight = kSpread[vga.plane_byte(0, off)] | kSpread[vga.plane_byte(1, off)] << 1 |
                           kSpread[vga.plane_byte(2, off)] << 2 | kSpread[vga.plane_byte(3, off)] << 3;
    for (int i = 0; i < 8; ++i) *out++ = static_cast<uint8_t>(eight >> (8 * i));
  }
  for (int c = 0; c < 16; ++c) f.palette[c] = vga.rgb_of_color(c);
  return f;
}

Frame shown_frame(const pc::Vga& vga, bool graphics_on, const std::optional<Frame>& last_graphics_frame) {
  if (!graphics_on && last_graphics_frame) return *last_graphics_frame;
  return capture_frame(vga);
}

bool write_png(const Frame& frame, const std::string& path, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "cannot write " + path + ": out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot write " + path;
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, pc::kScreenWidth, pc::kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colors[16];
  for (int c = 0; c < 16; ++c) {
    colors[c] = {static_cast<png_byte>(frame.palette[c] >> 16), static_cast<png_byte>(frame.palette[c] >> 8),
                 static_cast<png_byte>(frame.palette[c])};
  }
  png_set_PLTE(png, info, colors, 16);
  png_write_info(png, info);
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    png_write_row(png, &frame.pixels[static_cast<size_t>(y) * pc::kScreenWidth]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace host
