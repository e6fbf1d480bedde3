#include "host/frame.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/machine.h"

namespace {

// Every pixel of the capture has the colour number the adapter gives it, from planes of seeded random
// bytes (each bit of each plane set and clear somewhere, at every position in its byte).
TEST(FrameTest, CaptureShowsEveryPixelAsTheAdapterDoes) {
  pc::Vga& vga = pc::reset_machine().vga;
  vga.set_mode_16_colour();
  std::mt19937 random(12);
  for (int plane = 0; plane < 4; ++plane)
    for (uint32_t off = 0; off < pc::kBytesPerRow * pc::kScreenHeight; ++off)
      vga.set_plane_byte(plane, static_cast<uint16_t>(off), static_cast<uint8_t>(random()));
  const host::Frame f = host::capture_frame(vga);
  for (int y = 0; y < pc::kScreenHeight; ++y)
    for (int x = 0; x < pc::kScreenWidth; ++x)
      ASSERT_EQ(f.pixels[static_cast<size_t>(y) * pc::kScreenWidth + x], vga.pixel(x, y)) << x << "," << y;
  for (int c = 0; c < 16; ++c) EXPECT_EQ(f.palette[c], vga.rgb_of_color(c)) << c;
}

// After graphics are closed, the screenshot is the last graphics frame; without one, the planes.
TEST(FrameTest, ShownFrameAfterGraphicsIsTheLastGraphicsFrame) {
  pc::Vga& vga = pc::reset_machine().vga;
  vga.set_mode_16_colour();
  vga.set_plane_byte(0, 0, 0x80);
  host::Frame last;
  last.pixels[1] = 9;
  EXPECT_EQ(host::shown_frame(vga, false, last).pixels, last.pixels);
  EXPECT_EQ(host::shown_frame(vga, true, last).pixels[0], 1);
  EXPECT_EQ(host::shown_frame(vga, false, std::nullopt).pixels[0], 1);
}

}  // namespace
