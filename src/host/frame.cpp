// Screen capture and the indexed-colour PNG writer.
#include "host/frame.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {

Frame capture_frame(const pc::Vga& vga) {
  Frame f;
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    for (int xb = 0; xb < pc::kBytesPerRow; ++xb) {
      const auto off = static_cast<uint16_t>(y * pc::kBytesPerRow + xb);
      const uint8_t p0 = vga.plane_byte(0, off), p1 = vga.plane_byte(1, off), p2 = vga.plane_byte(2, off),
                    p3 = vga.plane_byte(3, off);
      uint8_t* out = &f.pixels[static_cast<size_t>(y) * pc::kScreenWidth + xb * 8];
      for (int bit = 7; bit >= 0; --bit) {
        *out++ = static_cast<uint8_t>(((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1 | ((p2 >> bit) & 1) << 2 |
                                      ((p3 >> bit) & 1) << 3);
      }
    }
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
