#include "screen/resource.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "platform/graphics.h"
#include "platform/machine.h"
#include "support/pc_fixture.h"
#include "support/program_fixture.h"
#include "support/screen.h"

namespace {

using testing_support::Filled;
using testing_support::Pixel;

class BalkenTest : public testing_support::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    int16_t driver = pc::DETECT, mode = 0;
    pc::initgraph(&driver, &mode, "");
  }
  static constexpr int16_t x = 25, y = 424, w = 410, h = 5;
  int16_t stand = 0;
};

TEST_F(BalkenTest, FirstStepDrawsLeftEdgeTopEdgeAndBody) {
  Balken(x, y, w, h, 1, 6, &stand);
  const int right = x + w / 6;  // 93
  EXPECT_EQ(stand, right - x);
  EXPECT_TRUE(Filled(x, y, x, y + h, 14));             // left edge
  EXPECT_TRUE(Filled(x, y, right, y, 14));             // top edge
  EXPECT_TRUE(Filled(x + 1, y + 1, right, y + h, 6));  // body
  EXPECT_TRUE(Filled(right + 1, y, right + 1, y + h, 0));
  EXPECT_TRUE(Filled(x, y + h + 1, right, y + h + 1, 0));
}

TEST_F(BalkenTest, NothingDoneDrawsNothing) {
  Balken(x, y, w, h, 0, 6, &stand);
  EXPECT_EQ(stand, 0);
  EXPECT_TRUE(Filled(x - 1, y - 1, x + w + 4, y + h + 1, 0));
}

TEST_F(BalkenTest, LaterStepsDrawOnlyTheNewStrip) {
  Balken(x, y, w, h, 1, 6, &stand);
  pc::setfillstyle(pc::SOLID_FILL, 2);
  pc::bar(x, y, 93, y + h);  // paint over what the first step drew
  Balken(x, y, w, h, 2, 6, &stand);
  EXPECT_TRUE(Filled(x, y, 92, y + h, 2));  // untouched
  EXPECT_TRUE(Filled(93, y + 1, x + 2 * w / 6, y + h, 6));
  EXPECT_EQ(Pixel(93, y), 14);
  EXPECT_EQ(Pixel(x, y), 2);  // no second left edge
}

TEST_F(BalkenTest, FullBarEndsAtWidthAndRepeatRedrawsOnlyTheLastColumn) {
  Balken(x, y, w, h, 6, 6, &stand);
  EXPECT_EQ(stand, w);
  EXPECT_TRUE(Filled(x + 1, y + 1, x + w, y + h, 6));
  EXPECT_EQ(Pixel(x + w + 1, y + 1), 0);
  pc::setfillstyle(pc::SOLID_FILL, 2);
  pc::bar(x, y, x + w, y + h);
  Balken(x, y, w, h, 6, 6, &stand);
  EXPECT_TRUE(Filled(x, y, x + w - 1, y + h, 2));
  EXPECT_TRUE(Filled(x + w, y + 1, x + w, y + h, 6));
  EXPECT_EQ(Pixel(x + w, y), 14);
}

TEST_F(BalkenTest, ZeroTotalOrOverrunFillsToTheLimit) {
  Balken(x, y, w, h, 0, 0, &stand);
  EXPECT_EQ(stand, w + 3);
  EXPECT_TRUE(Filled(x + 1, y + 1, x + w + 3, y + h, 6));
  int16_t other = 0;
  Balken(x, 300, w, h, 2'000'000'000, 3, &other);  // needs more than 32 bits in the product
  EXPECT_EQ(other, w + 3);
}

TEST_F(BalkenTest, LargeCountsNeedNoMoreThanTheirRatio) {
  Balken(x, y, w, h, 3'000'000'000 / 4, 1'500'000'000, &stand);
  EXPECT_EQ(stand, w / 2);
}

class DecorationTest : public testing_support::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    std::mt19937 rng(3);
    for (int p = 0; p < 4; ++p)
      for (int off = 0; off < 480 * 80; ++off)
        pc::machine().vga.set_plane_byte(p, static_cast<uint16_t>(off), static_cast<uint8_t>(rng()));
    before_ = Screen();
  }
  void TearDown() override {
    EXPECT_TRUE(pc::machine().trace.unsupported.empty());
    ProgramTest::TearDown();
  }

  static std::vector<uint8_t> Screen() {
    std::vector<uint8_t> colors(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) colors[y * 640 + x] = static_cast<uint8_t>(Pixel(x, y));
    return colors;
  }
  int Before(int x, int y) const { return before_[y * 640 + x]; }
  // The texts drawn, leaving out empty ones (the close box is a button with an empty caption).
  static std::vector<pc::TextEvent> Texts() {
    std::vector<pc::TextEvent> texts;
    for (const pc::TextEvent& e : pc::machine().trace.texts)
      if (!e.text.empty()) texts.push_back(e);
    return texts;
  }

  std::vector<uint8_t> before_;
};

TEST_F(DecorationTest, ShadowFlipsTheFaceBitInItsBandAndASecondOneRemovesIt) {
  const int l = 100, t = 50, r = 300, b = 200;
  Fensterschatten(l, t, r, b);
  const std::vector<uint8_t> shadowed = Screen();
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool right_band = x >= r + 1 && x <= r + 3 && y >= t + 3 && y <= b + 3;
      const bool bottom_band = y >= b + 1 && y <= b + 3 && x >= l + 3 && x <= r;
      const int want = right_band || bottom_band ? Before(x, y) ^ 8 : Before(x, y);
      ASSERT_EQ(shadowed[y * 640 + x], want) << "pixel (" << x << ", " << y << ")";
    }
  }
  Fensterschatten(l, t, r, b);
  EXPECT_TRUE(Screen() == before_);
  // Colour 8 stays; lines are drawn in copy mode and 1 pixel wide again.
  EXPECT_EQ(pc::getcolor(), 8);
  pc::line(10, 400, 90, 400);
  EXPECT_TRUE(Filled(10, 400, 90, 400, 8));
  EXPECT_EQ(Pixel(50, 399), Before(50, 399));
  EXPECT_EQ(Pixel(50, 401), Before(50, 401));
}

TEST_F(DecorationTest, BevelEdgesAndCorners) {
  const int l = 20, t = 30, r = 120, b = 90;
  const struct {
    const char* name;
    void (*draw)();
    int light_top_left;  // colour of the top and left edges, drawn second, corners included
    int bottom_right;
  } cases[] = {
      {"sunken", [] { Draw_Tal_Berg(l, t, r, b, 0); }, 7, 15},
      {"raised", [] { Draw_Tal_Berg(l, t, r, b, 1); }, 15, 7},
      {"any other value is raised", [] { Draw_Tal_Berg(l, t, r, b, 'x'); }, 15, 7},
      {"DrawTal is sunken", [] { DrawTal(l, t, r, b); }, 7, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.draw();
    EXPECT_TRUE(Filled(l, t, r, t, c.light_top_left));
    EXPECT_TRUE(Filled(l, t, l, b, c.light_top_left));
    EXPECT_TRUE(Filled(l + 1, b, r, b, c.bottom_right));
    EXPECT_TRUE(Filled(r, t + 1, r, b, c.bottom_right));
    EXPECT_EQ(Pixel(l + 1, t + 1), Before(l + 1, t + 1));
    EXPECT_EQ(Pixel(r + 1, b), Before(r + 1, b));
    EXPECT_EQ(pc::getcolor(), c.light_top_left);
  }
}

TEST_F(DecorationTest, PanelWithAndWithoutTitleBarTitleAndCloseBox) {
  const int l = 100, t = 80, r = 400, b = 240, fill = 6;
  const char* const title = "Hardware error  ";
  const struct {
    const char* name;
    int16_t title_bar, close_box;
    const char* title;
    bool bar, framed_title, box;
  } cases[] = {
      {"title bar, title and close box", 1, 1, title, true, true, true},
      {"title bar and title", 1, 0, title, true, true, false},
      {"a close box of 2 counts as off", 1, 2, title, true, true, false},
      {"a title starting with # is not shown", 1, 0, "#Hidden", true, false, false},
      {"no title bar, so no close box", 0, 1, title, false, false, false},
      {"a title bar of 2 counts as off", 2, 1, title, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::setfillstyle(pc::SOLID_FILL, 3);
    pc::bar(0, 0, 639, 479);
    pc::machine().trace.texts.clear();
    pc::setcolor(5);
    PutPaper(l, t, r, b, fill, c.title_bar, c.close_box, c.title);
    EXPECT_EQ(pc::getcolor(), 5);
    // Raised outer edge, the band, sunken inner edge 4 pixels in, the interior.
    EXPECT_TRUE(Filled(l, t, r, t, 15));
    EXPECT_TRUE(Filled(l, t, l, b, 15));
    EXPECT_TRUE(Filled(r, t + 1, r, b, 7));
    EXPECT_TRUE(Filled(l + 1, b, r, b, 7));
    EXPECT_TRUE(Filled(l + 1, t + 1, r - 1, t + 2, 8));
    EXPECT_TRUE(Filled(l + 26, t + 3, r - 1, t + 3, 8));
    EXPECT_TRUE(Filled(l + 1, t + 1, l + 2, b - 1, 8));
    EXPECT_TRUE(Filled(l + 3, t + 21, l + 3, b - 1, 8));
    EXPECT_TRUE(Filled(l + 1, b - 3, r - 1, b - 1, 8));
    EXPECT_TRUE(Filled(r - 3, t + 1, r - 1, b - 1, 8));
    EXPECT_TRUE(Filled(l + 4, t + 22, l + 4, b - 5, 7));
    EXPECT_TRUE(Filled(r - 4, t + 22, r - 4, b - 4, 15));
    EXPECT_TRUE(Filled(l + 4, b - 4, r - 4, b - 4, 15));
    EXPECT_TRUE(Filled(l + 5, t + 23, r - 5, b - 5, fill));
    // The shadow over the background colour 3.
    EXPECT_TRUE(Filled(r + 1, t + 3, r + 3, b + 3, 3 ^ 8));
    EXPECT_TRUE(Filled(l + 3, b + 1, r, b + 3, 3 ^ 8));
    EXPECT_EQ(Pixel(r + 1, t + 2), 3);
    EXPECT_EQ(Pixel(l + 2, b + 1), 3);

    if (c.bar) {
      EXPECT_TRUE(Filled(l + 26, t + 4, r - 4, t + 4, 8));
      EXPECT_TRUE(Filled(l + 26, t + 4, 180, t + 21, 8));
      EXPECT_TRUE(Filled(318, t + 4, r - 4, t + 21, 8));
      EXPECT_TRUE(Filled(l + 5, t + 22, r - 5, t + 22, 7));
    } else {
      EXPECT_TRUE(Filled(l + 4, t + 4, r - 5, t + 4, 7));
      EXPECT_TRUE(Filled(l + 4, t + 4, l + 4, t + 21, 7));
      EXPECT_TRUE(Filled(l + 5, t + 5, r - 5, t + 22, fill));
    }

    // 16 characters centred by 4 pixels each: tx = l + (r - l) / 2 - 64, framed from tx - 5 to tx + 131.
    const int tx = l + (r - l) / 2 - 4 * 16, te = tx + 8 * 16;
    if (c.framed_title) {
      ASSERT_EQ(Texts().size(), 1u);
      const pc::TextEvent text = Texts()[0];
      EXPECT_EQ(text.x, tx);
      EXPECT_EQ(text.y, t + 8);
      EXPECT_EQ(text.color, 0);
      EXPECT_EQ(text.text, title);
      EXPECT_TRUE(Filled(tx - 5, t + 5, te + 2, t + 5, 7));
      EXPECT_TRUE(Filled(tx - 5, t + 5, tx - 5, t + 17, 7));
      EXPECT_TRUE(Filled(tx - 5, t + 18, te + 3, t + 18, 15));
      EXPECT_TRUE(Filled(te + 3, t + 5, te + 3, t + 18, 15));
      EXPECT_TRUE(Filled(tx - 4, t + 6, te + 2, t + 7, 8));  // the frame's inside is not filled
      EXPECT_TRUE(Filled(tx - 4, t + 16, te + 2, t + 17, 8));
    } else {
      EXPECT_TRUE(Texts().empty());
      EXPECT_TRUE(!c.bar || Filled(l + 26, t + 4, r - 4, t + 21, 8));
    }

    if (c.box) {
      EXPECT_TRUE(Filled(l + 4, t + 4, l + 24, t + 4, 0));  // the button's black frame
      EXPECT_TRUE(Filled(l + 4, t + 19, l + 24, t + 19, 0));
      EXPECT_TRUE(Filled(l + 4, t + 4, l + 4, t + 19, 0));
      EXPECT_TRUE(Filled(l + 24, t + 4, l + 24, t + 19, 0));
      // The arrow, pointing left, on the button's face.
      EXPECT_EQ(Pixel(l + 12, t + 9), 0);
      EXPECT_TRUE(Filled(l + 11, t + 10, l + 16, t + 10, 0));
      EXPECT_TRUE(Filled(l + 10, t + 11, l + 16, t + 11, 0));
      EXPECT_TRUE(Filled(l + 11, t + 12, l + 16, t + 12, 0));
      EXPECT_EQ(Pixel(l + 12, t + 13), 0);
      for (const auto& [x, y] : {std::pair{l + 11, t + 9},
                                 {l + 13, t + 9},
                                 {l + 10, t + 10},
                                 {l + 17, t + 10},
                                 {l + 9, t + 11},
                                 {l + 17, t + 11},
                                 {l + 10, t + 12},
                                 {l + 11, t + 13},
                                 {l + 13, t + 13},
                                 {l + 12, t + 8},
                                 {l + 12, t + 14}})
        EXPECT_EQ(Pixel(x, y), 8) << x - l << ", " << y - t;
    } else {
      EXPECT_TRUE(!c.bar || Filled(l + 4, t + 4, 180, t + 21, 8));
    }
  }
}

}  // namespace
