#include "screen/resource.h"

#include <gtest/gtest.h>

#include "platform/graphics.h"
#include "support/pc_fixture.h"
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

}  // namespace
