#include "maus/maus.h"

#include <gtest/gtest.h>

#include "platform/conio.h"
#include "platform/graphics.h"
#include "support/pc_fixture.h"
#include "support/screen.h"
#include "support/program_fixture.h"

namespace {

using testing_support::Filled;
using testing_support::Pixel;

class MausTest : public testing_support::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    ResetProgram();
    int16_t driver = pc::DETECT, mode = 0;
    pc::initgraph(&driver, &mode, "");
  }
  void StartMouse() {
    globalmaus = InitMouse() != 0 ? 1 : 0;
    MouseArt(maus_pfeil);
    MSpeed(8);
  }
};

TEST_F(MausTest, StartUpSetsTheArrowAndSpeed) {
  StartMouse();
  const auto& mouse = pc::machine().mouse;
  EXPECT_EQ(globalmaus, 1);
  EXPECT_EQ(mouse.hot_x, 2);
  EXPECT_EQ(mouse.hot_y, 1);
  EXPECT_EQ(mouse.screen_mask[1], 0xCFFF);
  EXPECT_EQ(mouse.cursor_mask[10], 0x1B80);
  EXPECT_EQ(mouse.mickeys_x, 8);
  EXPECT_EQ(mouse.mickeys_y, 8);
  EXPECT_FALSE(mouse.visible());
}

TEST_F(MausTest, WithoutADriverTheMouseRestsAtTheOrigin) {
  pc::machine().mouse.installed = false;
  StartMouse();
  EXPECT_EQ(globalmaus, 0);
  pc::machine().mouse.set_buttons(1);
  EXPECT_EQ(MouseStat(), 0);
  EXPECT_EQ(IsMouseInArea(0, 0, 10, 10), 1);
  EXPECT_EQ(IsMouseInArea(1, 0, 10, 10), 0);
  While_Klick();  // returns at once
}

TEST_F(MausTest, IsMouseInAreaComparesUnsignedInclusiveBounds) {
  StartMouse();
  pc::machine().mouse.move_to(100, 50);
  struct Case {
    int16_t x1, y1, x2, y2;
    int16_t inside;
  } cases[] = {
      {100, 50, 100, 50, 1}, {0, 0, 100, 50, 1},   {101, 0, 200, 100, 0}, {0, 51, 200, 100, 0},
      {200, 0, 0, 100, 0},   {-1, 0, 639, 479, 0}, {0, 0, -1, -1, 1},     {90, 40, 99, 60, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsMouseInArea(c.x1, c.y1, c.x2, c.y2), c.inside)
        << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

TEST_F(MausTest, WaitDelayEndsWhenEverythingIsReleased) {
  StartMouse();
  pc::Machine& m = pc::machine();
  const uint64_t start = m.now_us;
  EXPECT_EQ(WaitDelay(600), 1);
  EXPECT_LT(m.now_us - start, 1000u);  // first pass
  m.mouse.set_buttons(1);
  const uint64_t held = m.now_us;
  EXPECT_EQ(WaitDelay(600), 0);
  EXPECT_GE(m.now_us - held, 600'000u);
  m.mouse.set_buttons(0);
  m.keyboard.press(m.mem, 0x1E, m.now_us);  // a key held keeps it waiting
  EXPECT_EQ(WaitDelay(50), 0);
}

TEST_F(MausTest, LoschTbufDiscardsTypedKeysButNotUngetch) {
  for (uint8_t k : {0x1E, 0x30, 0x2E}) Tap(k);
  pc::ungetch(9);
  LoschTbuf();
  EXPECT_TRUE(pc::kbhit());
  EXPECT_EQ(pc::getch(), 9);
  EXPECT_FALSE(pc::kbhit());
}

TEST_F(MausTest, ShowMouseNestsThroughTheDriver) {
  StartMouse();
  ShowMouse(1);
  ShowMouse(0);
  ShowMouse(0);
  ShowMouse(1);
  EXPECT_FALSE(pc::machine().mouse.visible());
  ShowMouse(1);
  EXPECT_TRUE(pc::machine().mouse.visible());
}

TEST_F(MausTest, StatusLineIsALightBarWithBlackTextAtItsLeft) {
  pc::setfillstyle(pc::SOLID_FILL, 3);
  pc::bar(0, 450, 639, 479);
  PrintStatus("HI");
  EXPECT_EQ(Pixel(9, 460), 3);
  EXPECT_EQ(Pixel(560, 474), 3);
  EXPECT_EQ(Pixel(10, 459), 3);
  EXPECT_EQ(Pixel(10, 475), 3);
  EXPECT_TRUE(Filled(10, 460, 14, 474, 8));
  EXPECT_TRUE(Filled(40, 460, 559, 474, 8));
  const auto& texts = pc::machine().trace.texts;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].x, 15);
  EXPECT_EQ(texts[0].y, 463);
  EXPECT_EQ(texts[0].color, 0);
  EXPECT_EQ(texts[0].text, "HI");
  ClearStatus();
  EXPECT_TRUE(Filled(10, 460, 559, 474, 8));
}

TEST_F(MausTest, LongTextRunsPastTheBar) {
  const std::string text(70, '#');
  PrintStatus(text.c_str());
  bool drawn_beyond = false;
  for (int x = 560; x < 15 + 8 * 70; ++x)
    for (int y = 463; y < 471; ++y) drawn_beyond |= Pixel(x, y) == 0;
  EXPECT_TRUE(drawn_beyond);
}

TEST_F(MausTest, PinnedMessagesStayUntilReleased) {
  ErrorMsg("Disk full");
  EXPECT_EQ(msg_to_Klick, 1);
  PrintStatus("progress");
  ClearStatus();
  Hinweis("Look here");
  const auto& texts = pc::machine().trace.texts;
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "ERROR: Disk full");
  EXPECT_EQ(texts[1].text, "HINT: Look here");
  msg_to_Klick = 0;
  PrintStatus("progress");
  EXPECT_EQ(texts.back().text, "progress");
}

TEST_F(MausTest, MessagesSoundTheErrorSignalAfterTheText) {
  ErrorMsg("x");
  const auto& m = pc::machine();
  ASSERT_EQ(m.trace.sounds.size(), 18u);
  const uint16_t hz[] = {200, 600, 300};
  const uint64_t ms[] = {6, 3, 6};
  for (size_t i = 0; i < 18; ++i) {
    EXPECT_EQ(m.trace.sounds[i].hz, hz[i % 3]);
    EXPECT_EQ(m.trace.sounds[i].ms, ms[i % 3]);
  }
  EXPECT_EQ(m.trace.sounds.back().t_ms + 6 - m.trace.sounds.front().t_ms, 90u);
  EXPECT_LE(m.trace.texts[0].t_ms, m.trace.sounds[0].t_ms);
}

}  // namespace
