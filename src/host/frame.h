// A picture of the screen as the adapter shows it: colour numbers of the visible 640x480 pixels and the
// colours the palette registers and the DAC give them. Screenshots are written from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/vga.h"

namespace host {

struct Frame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(pc::kScreenWidth * pc::kScreenHeight, 0);
  std::array<uint32_t, 16> palette{};  // 0xRRGGBB
};

Frame capture_frame(const pc::Vga& vga);

// The screen as a screenshot shows it: the live planes while graphics are on, else the last graphics
// frame (captured when graphics were closed) if there is one.
Frame shown_frame(const pc::Vga& vga, bool graphics_on, const std::optional<Frame>& last_graphics_frame);

// Writes the frame as an indexed-colour PNG (one byte per pixel: its colour number; a 16-entry palette).
bool write_png(const Frame& frame, const std::string& path, std::string& error);

}  // namespace host
