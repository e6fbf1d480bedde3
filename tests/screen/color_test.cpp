#include "screen/color.h"

#include <gtest/gtest.h>

#include "platform/graphics.h"
#include "support/pc_fixture.h"

namespace {

class SetPalTest : public testing_support::PcTest {};

TEST_F(SetPalTest, MapsTheSixteenColoursAndSetsTheTwoGreys) {
  int16_t driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  SetPal();
  const uint8_t registers[16] = {0x00, 0x04, 0x02, 0x0E, 0x01, 0x05, 0x03, 0x38,
                                 0x07, 0x24, 0x3A, 0x3E, 0x39, 0x3D, 0x3B, 0x3F};
  const auto& vga = pc::machine().vga;
  for (int c = 0; c < 16; ++c) EXPECT_EQ(vga.palette_register(c), registers[c]) << c;
  auto grey = [](int level) {
    const uint32_t v = static_cast<uint32_t>((level * 255 + 31) / 63);
    return v << 16 | v << 8 | v;
  };
  EXPECT_EQ(vga.rgb_of_color(7), grey(37));
  EXPECT_EQ(vga.rgb_of_color(8), grey(48));
  EXPECT_EQ(vga.rgb_of_color(15), grey(63));
  EXPECT_EQ(vga.rgb_of_color(0), 0u);
  // The other registers keep the video BIOS colours: colour 1 (register 4) is red 42.
  EXPECT_EQ(vga.rgb_of_color(1), uint32_t((42 * 255 + 31) / 63) << 16);
  EXPECT_EQ(vga.rgb_of_color(14), (grey(21) & 0xFF0000) | uint32_t{255} << 8 | 255);
}

}  // namespace
