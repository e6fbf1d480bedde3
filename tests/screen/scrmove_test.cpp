#include "screen/scrmove.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/graphics.h"
#include "platform/machine.h"
#include "support/program_fixture.h"
#include "support/screen.h"

namespace {

using testing_support::Filled;
using testing_support::Pixel;

constexpr int kRows = 819;  // visible screen and save area

// The colour of every pixel of rows 0 to 818.
std::vector<uint8_t> Colors() {
  std::vector<uint8_t> colors(640 * kRows);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < 640; ++x) colors[y * 640 + x] = static_cast<uint8_t>(Pixel(x, y));
  return colors;
}

class ScrSclTest : public testing_support::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    std::mt19937 rng(5);
    for (int p = 0; p < 4; ++p)
      for (int off = 0; off < 0x10000; ++off)
        pc::machine().vga.set_plane_byte(p, static_cast<uint16_t>(off), static_cast<uint8_t>(rng()));
    before_ = Colors();
  }
  void TearDown() override {
    EXPECT_TRUE(pc::machine().trace.unsupported.empty());
    ProgramTest::TearDown();
  }

  // The screen as it was, with columns left..right of rows top..bottom as they were at row + dy.
  std::vector<uint8_t> Moved(int left, int top, int right, int bottom, int dy) const {
    std::vector<uint8_t> colors = before_;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) colors[(y + dy) * 640 + x] = before_[y * 640 + x];
    return colors;
  }

  static void ExpectScreen(const std::vector<uint8_t>& expected) {
    const std::vector<uint8_t> actual = Colors();
    for (size_t i = 0; i < actual.size(); ++i) {
      if (actual[i] == expected[i]) continue;
      ADD_FAILURE() << "pixel (" << i % 640 << ", " << i / 640 << ") is " << int{actual[i]} << ", not "
                    << int{expected[i]};
      return;
    }
  }

  std::vector<uint8_t> before_;
};

TEST_F(ScrSclTest, ColumnsWidenToWholeBytes) {
  ScrScl(3, 10, 12, 20, 100);
  ExpectScreen(Moved(0, 10, 15, 20, 100));
}

TEST_F(ScrSclTest, OverlappingMovesCopyTheBlockExactly) {
  const struct {
    const char* name;
    int16_t dy;
  } cases[] = {{"down", 5}, {"up", -5}, {"down by one row", 1}, {"up by one row", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScrScl(120, 100, 487, 139, c.dy);
    ExpectScreen(Moved(120, 100, 487, 139, c.dy));
    before_ = Colors();
  }
}

TEST_F(ScrSclTest, SavingBelowTheScreenAndBackRestoresTheArea) {
  const int16_t x1 = 44, x2 = 556;
  ScrScl(x1, 200, x2, 303, 285);
  // Whatever is drawn over the area meanwhile.
  pc::setfillstyle(pc::SOLID_FILL, 6);
  pc::bar(0, 150, 639, 350);
  pc::setcolor(15);
  pc::outtextxy(100, 250, "Hardware error");
  ScrScl(x1, 485, x2, 588, -285);
  std::vector<uint8_t> expected = Moved(40, 200, 559, 303, 285);
  for (int y = 150; y <= 350; ++y)
    for (int x = 0; x < 640; ++x)
      if (y < 200 || y > 303 || x < 40 || x > 559) expected[y * 640 + x] = 6;
  ExpectScreen(expected);
}

TEST_F(ScrSclTest, LeavesWriteModeOneAndGraphicsStillDrawCorrectly) {
  ScrScl(0, 0, 639, 9, 20);
  EXPECT_EQ(pc::machine().vga.gc_register(pc::Vga::kGcMode), 1);
  pc::setfillstyle(pc::SOLID_FILL, 9);
  pc::bar(10, 100, 200, 120);
  EXPECT_TRUE(Filled(10, 100, 200, 120, 9));
  EXPECT_EQ(Pixel(9, 100), before_[100 * 640 + 9]);
  EXPECT_EQ(Pixel(201, 120), before_[120 * 640 + 201]);
  pc::putpixel(300, 300, 4);
  EXPECT_EQ(Pixel(300, 300), 4);
  EXPECT_EQ(Pixel(301, 300), before_[300 * 640 + 301]);
}

}  // namespace
