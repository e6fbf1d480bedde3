#include "platform/vga.h"

#include <gtest/gtest.h>

#include <array>

namespace {

class VgaTest : public ::testing::Test {
 protected:
  void Seq(uint8_t index, uint8_t value) {
    vga_.out_port(0x3C4, index);
    vga_.out_port(0x3C5, value);
  }
  void Gc(uint8_t index, uint8_t value) {
    vga_.out_port(0x3CE, index);
    vga_.out_port(0x3CF, value);
  }
  void SetPlanes(uint16_t offset, const std::array<uint8_t, 4>& bytes) {
    for (int p = 0; p < 4; ++p) vga_.set_plane_byte(p, offset, bytes[p]);
  }
  std::array<uint8_t, 4> Planes(uint16_t offset) const {
    return {vga_.plane_byte(0, offset), vga_.plane_byte(1, offset), vga_.plane_byte(2, offset),
            vga_.plane_byte(3, offset)};
  }

  pc::Vga vga_;
};

TEST_F(VgaTest, WriteMode1StoresTheLatchesOfAllEnabledPlanes) {
  SetPlanes(100, {0x12, 0x34, 0x56, 0x78});
  SetPlanes(200, {0xFF, 0xFF, 0xFF, 0xFF});
  SetPlanes(300, {0xAA, 0xAA, 0xAA, 0xAA});
  Gc(pc::Vga::kGcMode, 1);
  Gc(pc::Vga::kGcBitMask, 0x0F);  // ignored by write mode 1
  vga_.read(100);
  vga_.write(200, 0x00);  // the CPU byte does not matter either
  EXPECT_EQ(Planes(200), (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));

  Seq(pc::Vga::kSeqMapMask, 0x05);
  vga_.write(300, 0x00);
  EXPECT_EQ(Planes(300), (std::array<uint8_t, 4>{0x12, 0xAA, 0x56, 0xAA}));
}

struct Mode0Case {
  const char* name;
  uint8_t map_mask, bit_mask, set_reset, enable_set_reset, data_rotate, cpu;
  std::array<uint8_t, 4> expected;  // over planes 0xF0, 0x0F, 0x33, 0xCC
};

TEST_F(VgaTest, WriteMode0CombinesCpuByteSetResetFunctionAndBitMask) {
  const Mode0Case cases[] = {
      {"plain copy", 0x0F, 0xFF, 0, 0, 0x00, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},
      {"map mask", 0x06, 0xFF, 0, 0, 0x00, 0x5A, {0xF0, 0x5A, 0x5A, 0xCC}},
      {"bit mask keeps latched bits", 0x0F, 0x81, 0, 0, 0x00, 0x00, {0x70, 0x0E, 0x32, 0x4C}},
      {"set/reset colour 5", 0x0F, 0xFF, 0x05, 0x0F, 0x00, 0x00, {0xFF, 0x00, 0xFF, 0x00}},
      {"set/reset on some planes", 0x0F, 0xFF, 0x0F, 0x03, 0x00, 0x11, {0xFF, 0xFF, 0x11, 0x11}},
      {"xor with set/reset", 0x0F, 0xFF, 0x09, 0x0F, 0x18, 0x00, {0x0F, 0x0F, 0x33, 0x33}},
      {"xor under bit mask", 0x0F, 0x0F, 0x0F, 0x0F, 0x18, 0x00, {0xFF, 0x00, 0x3C, 0xC3}},
      {"and", 0x0F, 0xFF, 0, 0, 0x08, 0x3C, {0x30, 0x0C, 0x30, 0x0C}},
      {"or", 0x0F, 0xFF, 0, 0, 0x10, 0x3C, {0xFC, 0x3F, 0x3F, 0xFC}},
      {"rotate right by 4", 0x0F, 0xFF, 0, 0, 0x04, 0x12, {0x21, 0x21, 0x21, 0x21}},
  };
  for (const Mode0Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPlanes(10, {0xF0, 0x0F, 0x33, 0xCC});
    Seq(pc::Vga::kSeqMapMask, c.map_mask);
    Gc(pc::Vga::kGcMode, 0);
    Gc(pc::Vga::kGcBitMask, c.bit_mask);
    Gc(pc::Vga::kGcSetReset, c.set_reset);
    Gc(pc::Vga::kGcEnableSetReset, c.enable_set_reset);
    Gc(pc::Vga::kGcDataRotate, c.data_rotate);
    vga_.read(10);
    vga_.write(10, c.cpu);
    EXPECT_EQ(Planes(10), c.expected);
  }
}

TEST_F(VgaTest, WriteMode2SpreadsColourBitsOverThePlanes) {
  SetPlanes(7, {0x00, 0x00, 0xFF, 0xFF});
  Gc(pc::Vga::kGcMode, 2);
  Gc(pc::Vga::kGcBitMask, 0xF0);
  vga_.read(7);
  vga_.write(7, 0x03);
  EXPECT_EQ(Planes(7), (std::array<uint8_t, 4>{0xF0, 0xF0, 0x0F, 0x0F}));
}

TEST_F(VgaTest, ReadReturnsThePlaneOfReadMapSelect) {
  SetPlanes(4000, {0x11, 0x22, 0x33, 0x44});
  for (uint8_t p = 0; p < 4; ++p) {
    Gc(pc::Vga::kGcReadMapSelect, p);
    EXPECT_EQ(vga_.read(4000), 0x11 * (p + 1));
  }
}

TEST_F(VgaTest, ColourGoesThroughPaletteRegisterAndDac) {
  EXPECT_EQ(vga_.rgb_of_color(6), 0xAA5500u);  // default register 0x14: brown
  EXPECT_EQ(vga_.rgb_of_color(15), 0xFFFFFFu);
  vga_.set_palette_register(7, 0x38);
  vga_.set_dac(0x38, {37, 37, 37});
  EXPECT_EQ(vga_.rgb_of_color(7), 0x969696u);  // 37 * 255 / 63, rounded
  vga_.set_dac(0x38, {63, 0, 21});
  EXPECT_EQ(vga_.rgb_of_color(7), 0xFF0055u);
}

TEST_F(VgaTest, ModeSetClearsPlanesAndRestoresBiosPalette) {
  SetPlanes(0, {1, 2, 3, 4});
  vga_.set_palette_register(3, 0x3F);
  vga_.set_dac(3, {1, 1, 1});
  Seq(pc::Vga::kSeqMapMask, 0x01);
  vga_.set_mode_16_colour();
  EXPECT_EQ(Planes(0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(vga_.palette_register(3), 0x03);
  EXPECT_EQ(vga_.rgb_of_color(3), 0x00AAAAu);
  EXPECT_EQ(vga_.seq_register(pc::Vga::kSeqMapMask), 0x0F);
}

}  // namespace
