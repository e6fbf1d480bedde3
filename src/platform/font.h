// The adapter's default 8x8 character set (the ROM font the graphics library draws its default text
// with). It is read at run time from a PC code-page console font of Debian's console-data package.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pc {

inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/cp850-8x8.psf.gz";

struct Font {
  // Row r of character c, bit 7 the leftmost pixel.
  std::array<std::array<uint8_t, 8>, 256> glyphs{};
  bool loaded = false;
};

// Reads a PSF (version 1 or 2, optionally gzip-compressed) font of 8x8 glyphs. On failure returns false
// and sets `error` to a one-line reason.
bool load_font(const std::string& path, Font& font, std::string& error);

}  // namespace pc
