#include "platform/mouse.h"

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "support/pc_fixture.h"

namespace {

class MouseTest : public testing_support::PcTest {
 protected:
  static uint16_t Call(uint16_t ax) {
    pc::REGPACK r;
    r.r_ax = ax;
    pc::intr(0x33, &r);
    return r.r_ax;
  }
};

TEST_F(MouseTest, ResetAnswersAndLeavesThePointerHidden) {
  EXPECT_EQ(Call(0), 0xFFFF);
  EXPECT_FALSE(pc::machine().mouse.visible());
  Call(1);
  EXPECT_TRUE(pc::machine().mouse.visible());
}

TEST_F(MouseTest, NoDriverLeavesTheRegistersAlone) {
  pc::machine().mouse.installed = false;
  EXPECT_EQ(Call(0), 0);
  pc::REGPACK r;
  r.r_ax = 3;
  pc::intr(0x33, &r);
  EXPECT_EQ(r.r_bx, 0);
  EXPECT_EQ(r.r_cx, 0);
}

TEST_F(MouseTest, HideAndShowNestThroughTheDriverCounter) {
  Call(0);
  Call(1);
  Call(2);
  Call(2);
  Call(1);
  EXPECT_FALSE(pc::machine().mouse.visible());
  Call(1);
  EXPECT_TRUE(pc::machine().mouse.visible());
  Call(1);  // showing a shown pointer does not build up credit
  Call(2);
  EXPECT_FALSE(pc::machine().mouse.visible());
}

TEST_F(MouseTest, PositionAndButtonsComeBackInBxCxDx) {
  Call(0);
  pc::machine().mouse.move_to(700, -5);  // clamped to the screen
  pc::machine().mouse.set_buttons(2);
  pc::REGPACK r;
  r.r_ax = 3;
  pc::intr(0x33, &r);
  EXPECT_EQ(r.r_bx, 2);
  EXPECT_EQ(r.r_cx, 639);
  EXPECT_EQ(r.r_dx, 0);
}

// A click that begins and ends between two polls is reported once, then the release.
TEST_F(MouseTest, APressIsReportedAtLeastOnce) {
  Call(0);
  pc::MouseDriver& mouse = pc::machine().mouse;
  auto buttons = [] {
    pc::REGPACK r;
    r.r_ax = 3;
    pc::intr(0x33, &r);
    return r.r_bx;
  };
  mouse.set_buttons(1);
  mouse.set_buttons(0);
  mouse.set_buttons(2);
  EXPECT_EQ(buttons(), 3);  // both presses, the right button still held
  EXPECT_EQ(buttons(), 2);
  mouse.set_buttons(0);
  EXPECT_EQ(buttons(), 0);  // a release of a press already reported comes at once
  mouse.set_buttons(4);
  Call(0);  // a reset forgets presses not yet reported
  mouse.set_buttons(0);
  EXPECT_EQ(buttons(), 0);
}

TEST_F(MouseTest, ShapeIsReadFromEsDx) {
  Call(0);
  auto* words = static_cast<uint16_t*>(pc::machine().mem.data_alloc(64));
  for (int i = 0; i < 32; ++i) words[i] = static_cast<uint16_t>(0x1000 + i);
  pc::REGPACK r;
  r.r_ax = 9;
  r.r_bx = 2;
  r.r_cx = 1;
  r.r_es = pc::FP_SEG(words);
  r.r_dx = pc::FP_OFF(words);
  pc::intr(0x33, &r);
  const auto& mouse = pc::machine().mouse;
  EXPECT_EQ(mouse.hot_x, 2);
  EXPECT_EQ(mouse.hot_y, 1);
  EXPECT_EQ(mouse.screen_mask[0], 0x1000);
  EXPECT_EQ(mouse.cursor_mask[15], 0x101F);
}

TEST_F(MouseTest, WritesUnderTheVisiblePointerAreCounted) {
  Call(0);
  pc::machine().mouse.move_to(100, 50);  // cell (100..115, 50..65) with hot spot (0, 0)
  auto write_at = [](int x, int y) { pc::pokeb(0xA000, static_cast<uint16_t>(y * 80 + x / 8), 0xFF); };
  write_at(100, 50);  // hidden: not counted
  EXPECT_EQ(pc::machine().mouse.overdraw, 0u);
  Call(1);
  write_at(100, 50);
  write_at(115, 65);
  write_at(96, 60);   // the byte covering 96..103 touches the cell
  write_at(116, 60);  // byte 112..119 touches too
  write_at(120, 60);  // right of the cell
  write_at(100, 66);  // below
  write_at(100, 49);  // above
  EXPECT_EQ(pc::machine().mouse.overdraw, 4u);
}

}  // namespace
