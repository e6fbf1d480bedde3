#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/machine.h"

namespace {

constexpr int kW = pc::kScreenWidth, kH = pc::kScreenHeight;
constexpr uint32_t kVisibleBytes = kH * pc::kBytesPerRow;

pc::Vga& Vga() {
  return pc::machine().vga;
}

// A copy of the four planes, with the colour of each pixel.
struct Screen {
  std::vector<uint8_t> planes;
  Screen() : planes(4 * pc::kPlaneSize) {
    for (int p = 0; p < 4; ++p) {
      for (uint32_t off = 0; off < pc::kPlaneSize; ++off) {
        planes[p * pc::kPlaneSize + off] = Vga().plane_byte(p, static_cast<uint16_t>(off));
      }
    }
  }
  int at(int x, int y) const {
    const uint32_t off = y * pc::kBytesPerRow + x / 8;
    int c = 0;
    for (int p = 0; p < 4; ++p) c |= ((planes[p * pc::kPlaneSize + off] >> (7 - x % 8)) & 1) << p;
    return c;
  }
  bool operator==(const Screen&) const = default;
};

// Expected colour of (x, y) given the colour it had before.
using Expectation = std::function<int(int x, int y, int before)>;

class BgiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(pc::load_default_font(pc::kDefaultFontPath, error)) << error;
    pc::reset_machine();
    ASSERT_GE(pc::registerbgidriver(&pc::EGAVGA_driver), 0);
    int16_t driver = pc::DETECT, mode = 0;
    pc::initgraph(&driver, &mode, "");
    ASSERT_EQ(pc::graphresult(), pc::grOk);
  }

  // Fills all four planes, the rows beyond the screen included, with a reproducible pattern.
  static void Noise(uint32_t seed = 1) {
    for (int p = 0; p < 4; ++p) {
      for (uint32_t off = 0; off < pc::kPlaneSize; ++off) {
        seed = seed * 1103515245u + 12345u;
        Vga().set_plane_byte(p, static_cast<uint16_t>(off), static_cast<uint8_t>(seed >> 16));
      }
    }
  }

  // Every visible pixel against `expected`, and the rows beyond the screen unchanged.
  static void ExpectScreen(const Screen& before, const Expectation& expected) {
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const int want = expected(x, y, before.at(x, y));
        if (Vga().pixel(x, y) != want && ++wrong <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{Vga().pixel(x, y)} << ", want "
                        << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    for (int p = 0; p < 4; ++p) {
      for (uint32_t off = kVisibleBytes; off < pc::kPlaneSize; ++off) {
        ASSERT_EQ(Vga().plane_byte(p, static_cast<uint16_t>(off)), before.planes[p * pc::kPlaneSize + off])
            << "plane " << p << " offset " << off << " beyond the screen was written";
      }
    }
  }

  static bool GlyphBit(char c, int col, int row) {
    return (pc::font().glyphs[static_cast<uint8_t>(c)][row] >> (7 - col)) & 1;
  }
  // `text` drawn in `color` with its top left corner at (left, top) over `before`.
  static Expectation Text(int left, int top, const std::string& text, int color) {
    return [=](int x, int y, int before) {
      const int dx = x - left, dy = y - top;
      if (dx < 0 || dy < 0 || dy >= 8 || dx >= 8 * static_cast<int>(text.size())) return before;
      return GlyphBit(text[dx / 8], dx % 8, dy) ? color : before;
    };
  }
  static Expectation Inside(std::function<bool(int, int)> in, int color) {
    return [=](int x, int y, int before) { return in(x, y) ? color : before; };
  }
  static Expectation Flipped(std::function<bool(int, int)> in, int color) {
    return [=](int x, int y, int before) { return in(x, y) ? before ^ color : before; };
  }
  static bool InBox(int x, int y, int l, int t, int r, int b) { return x >= l && x <= r && y >= t && y <= b; }

  // The union of the four 3-pixel thick edges of a rectangle (lines whose ends are not extended).
  static std::function<bool(int, int)> ThickFrame(int l, int t, int r, int b) {
    return [=](int x, int y) {
      return InBox(x, y, l, t - 1, r, t + 1) || InBox(x, y, l, b - 1, r, b + 1) ||
             InBox(x, y, l - 1, t, l + 1, b) || InBox(x, y, r - 1, t, r + 1, b);
    };
  }

  static void Thick(bool thick) {
    pc::setlinestyle(pc::SOLID_LINE, 0, thick ? pc::THICK_WIDTH : pc::NORM_WIDTH);
  }
};

struct InitCase {
  pc::Adapter adapter;
  int16_t driver, mode, result;
};

TEST_F(BgiTest, InitgraphFollowsTheAdapterAndResetsTheDrawingState) {
  const InitCase cases[] = {
      {pc::Adapter::vga, pc::VGA, pc::VGAHI, pc::grOk},
      {pc::Adapter::ega, pc::EGA, pc::EGAHI, pc::grOk},
      {pc::Adapter::none, pc::grNotDetected, pc::grNoInitGraph, pc::grNotDetected},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.adapter));
    pc::MachineConfig config;
    config.adapter = c.adapter;
    pc::reset_machine(config);
    pc::setcolor(3);
    pc::setfillstyle(pc::EMPTY_FILL, 4);
    pc::setwritemode(pc::XOR_PUT);
    Thick(true);
    pc::settextjustify(pc::CENTER_TEXT, pc::BOTTOM_TEXT);
    Vga().set_palette_register(1, 0x3F);
    Vga().set_plane_byte(0, 0, 0xFF);

    int16_t driver = pc::DETECT, mode = 0;
    pc::initgraph(&driver, &mode, "");
    EXPECT_EQ(driver, c.driver);
    EXPECT_EQ(pc::graphresult(), c.result);
    EXPECT_EQ(pc::graphresult(), pc::grOk);  // read once, then cleared
    EXPECT_EQ(pc::getgraphmode(), c.mode);
    const pc::BgiState& s = pc::machine().bgi;
    if (c.result != pc::grOk) {
      EXPECT_FALSE(s.initialised);
      EXPECT_EQ(pc::getcolor(), 3);
      continue;
    }
    EXPECT_TRUE(s.initialised);
    EXPECT_EQ(pc::getcolor(), 15);
    EXPECT_EQ(s.fill_pattern, pc::SOLID_FILL);
    EXPECT_EQ(s.fill_color, 15);
    EXPECT_EQ(s.write_mode, pc::COPY_PUT);
    EXPECT_EQ(s.thickness, pc::NORM_WIDTH);
    pc::textsettingstype t;
    pc::gettextsettings(&t);
    EXPECT_EQ(t.horiz, pc::LEFT_TEXT);
    EXPECT_EQ(t.vert, pc::TOP_TEXT);
    EXPECT_EQ(Vga().palette_register(1), 0x01);
    EXPECT_EQ(Vga().plane_byte(0, 0), 0);
  }
}

TEST_F(BgiTest, InvalidSettingsAreRefusedWithGrError) {
  pc::setlinestyle(pc::SOLID_LINE, 0, 2);
  EXPECT_EQ(pc::graphresult(), pc::grError);
  EXPECT_EQ(pc::machine().bgi.thickness, pc::NORM_WIDTH);
  pc::settextjustify(3, pc::TOP_TEXT);
  EXPECT_EQ(pc::graphresult(), pc::grError);
  EXPECT_EQ(pc::registerbgidriver(nullptr), pc::grInvalidDriver);
}

TEST_F(BgiTest, ClosegraphTellsTheHostWhileGraphicsAreStillOn) {
  struct Host : pc::ClockOnlyHost {
    std::vector<bool> calls;
    void on_closegraph() override { calls.push_back(pc::machine().bgi.initialised); }
  } host;
  pc::machine().host = &host;
  pc::closegraph();
  pc::closegraph();  // already closed: nothing more to tell
  pc::machine().host = nullptr;
  EXPECT_EQ(host.calls, std::vector<bool>{true});
  EXPECT_FALSE(pc::machine().bgi.initialised);
}

TEST_F(BgiTest, BarFillsBothCornersInclusiveWhateverTheWriteMode) {
  struct Case {
    int16_t pattern, color, l, t, r, b;
    int expected;
  };
  const Case cases[] = {
      {pc::SOLID_FILL, 5, 13, 20, 30, 22, 5},
      {pc::SOLID_FILL, 9, 30, 22, 13, 20, 9},  // corners given the other way round
      {pc::SOLID_FILL, 12, 8, 0, 15, 0, 12},   // exactly one byte of one row
      {pc::EMPTY_FILL, 7, 1, 1, 638, 478, 0},  // empty fill uses the background colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Noise();
    const Screen before;
    pc::setwritemode(pc::XOR_PUT);
    pc::setfillstyle(c.pattern, c.color);
    pc::bar(c.l, c.t, c.r, c.b);
    const int l = std::min(c.l, c.r), t = std::min(c.t, c.b), r = std::max(c.l, c.r), b = std::max(c.t, c.b);
    ExpectScreen(before, Inside([&](int x, int y) { return InBox(x, y, l, t, r, b); }, c.expected));
  }
}

TEST_F(BgiTest, FullScreenBarWritesEachByteOnce) {
  int writes = 0;
  Vga().on_write = [&](uint16_t) { ++writes; };
  pc::bar(0, 0, kW - 1, kH - 1);
  EXPECT_EQ(writes, 80 * 480);
  writes = 0;
  pc::line(0, 5, kW - 1, 5);
  EXPECT_EQ(writes, 80);
  writes = 0;
  pc::bar(3, 9, 12, 9);
  EXPECT_EQ(writes, 2);
}

// Bresenham: one pixel per step of the major axis, none further than half a pixel from the ideal line,
// both ends drawn, the same pixels in either direction.
TEST_F(BgiTest, LineDrawsBothEndsAndOnePixelPerMajorStep) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {{5, 9, 200, 9},   {300, 400, 300, 10}, {0, 0, 50, 50},
                        {10, 10, 40, 17}, {40, 100, 33, 3},    {50, 10, 45, 60},
                        {600, 5, 7, 30},  {77, 77, 77, 77},    {15, 470, 639, 479}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    std::vector<std::vector<int>> drawn(2);
    for (int dir = 0; dir < 2; ++dir) {
      pc::setfillstyle(pc::SOLID_FILL, 0);
      pc::bar(0, 0, kW - 1, kH - 1);
      pc::setcolor(9);
      if (dir == 0)
        pc::line(c.x1, c.y1, c.x2, c.y2);
      else
        pc::line(c.x2, c.y2, c.x1, c.y1);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          if (Vga().pixel(x, y) == 9) drawn[dir].push_back(y * kW + x);
        }
      }
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    const int dx = std::abs(c.x2 - c.x1), dy = std::abs(c.y2 - c.y1);
    ASSERT_EQ(drawn[0].size(), static_cast<size_t>(std::max(dx, dy) + 1));
    EXPECT_EQ(Vga().pixel(c.x1, c.y1), 9);
    EXPECT_EQ(Vga().pixel(c.x2, c.y2), 9);
    std::vector<int> majors;
    for (int p : drawn[0]) {
      const int x = p % kW, y = p / kW;
      const bool x_major = dx >= dy;
      majors.push_back(x_major ? x : y);
      if (dx == 0 && dy == 0) continue;
      const double t = x_major ? double(x - c.x1) / (c.x2 - c.x1) : double(y - c.y1) / (c.y2 - c.y1);
      const double ideal = x_major ? c.y1 + t * (c.y2 - c.y1) : c.x1 + t * (c.x2 - c.x1);
      EXPECT_LE(std::abs((x_major ? y : x) - ideal), 0.5) << "at " << x << "," << y;
    }
    std::sort(majors.begin(), majors.end());
    EXPECT_EQ(std::adjacent_find(majors.begin(), majors.end()), majors.end()) << "two pixels in one step";
  }
}

// Exclusive-or lines and rectangles, thin and thick: drawn once they flip exactly the pixels of their
// geometry (corners once), drawn twice they leave the screen as it was.
TEST_F(BgiTest, XorLinesAndRectanglesFlipTheirPixelsOnceAndTwiceRestore) {
  const int l = 21, t = 30, r = 90, b = 61;
  struct Case {
    const char* name;
    bool thick;
    std::function<void()> draw;
    std::function<bool(int, int)> in;
  };
  const Case cases[] = {
      {"thin rectangle", false, [] { pc::rectangle(l, t, r, b); },
       [](int x, int y) { return InBox(x, y, l, t, r, b) && !InBox(x, y, l + 1, t + 1, r - 1, b - 1); }},
      {"rectangle one pixel high", false, [] { pc::rectangle(l, t, r, t); },
       [](int x, int y) { return InBox(x, y, l, t, r, t); }},
      {"thick rectangle", true, [] { pc::rectangle(l, t, r, b); }, ThickFrame(l, t, r, b)},
      {"thick rectangle whose sides overlap", true, [] { pc::rectangle(l, t, l + 2, b); },
       ThickFrame(l, t, l + 2, b)},
      {"thick diagonal", true, [] { pc::line(l, t, r, b); }, nullptr},
      {"thin steep", false, [] { pc::line(r, t, l + 50, b + 100); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Noise();
    const Screen before;
    pc::setcolor(13);
    pc::setwritemode(pc::XOR_PUT);
    Thick(c.thick);
    c.draw();
    if (c.in) ExpectScreen(before, Flipped(c.in, 13));
    const Screen once;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x)
        ASSERT_TRUE(once.at(x, y) == before.at(x, y) || once.at(x, y) == (before.at(x, y) ^ 13));
    }
    c.draw();
    EXPECT_TRUE(Screen() == before);
  }
}

// The window shadow: two thick exclusive-or lines in colour 8 give a 3-pixel band along the right side
// and the bottom, offset 3 pixels from the window's top and left, with no pixel flipped twice.
TEST_F(BgiTest, ThickLinesMakeTheShadowBand) {
  const int left = 100, top = 50, right = 300, bottom = 200;
  Noise();
  const Screen before;
  auto shadow = [&] {
    pc::setcolor(8);
    pc::setwritemode(pc::XOR_PUT);
    Thick(true);
    pc::line(right + 2, top + 3, right + 2, bottom + 3);
    pc::line(left + 3, bottom + 2, right, bottom + 2);
    Thick(false);
    pc::setwritemode(pc::COPY_PUT);
  };
  shadow();
  ExpectScreen(before, Flipped(
                           [&](int x, int y) {
                             return InBox(x, y, right + 1, top + 3, right + 3, bottom + 3) ||
                                    InBox(x, y, left + 3, bottom + 1, right, bottom + 3);
                           },
                           8));
  shadow();
  EXPECT_TRUE(Screen() == before);
}

TEST_F(BgiTest, TextIsTheFontsGlyphBitsFromTheReferencePoint) {
  struct Case {
    int16_t horiz, vert;
    int left, top;  // where "Ag" at (200, 100) starts
  };
  const Case cases[] = {{pc::LEFT_TEXT, pc::TOP_TEXT, 200, 100},
                        {pc::CENTER_TEXT, pc::CENTER_TEXT, 192, 96},
                        {pc::RIGHT_TEXT, pc::BOTTOM_TEXT, 184, 92}};
  ASSERT_NE(pc::font().glyphs['A'], pc::font().glyphs[' ']);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horiz);
    Noise();
    const Screen before;
    pc::setcolor(14);
    pc::setwritemode(pc::XOR_PUT);  // text is always drawn in copy mode
    pc::settextjustify(c.horiz, c.vert);
    pc::outtextxy(200, 100, "Ag");
    ExpectScreen(before, Text(c.left, c.top, "Ag", 14));
  }
}

TEST_F(BgiTest, TextIsRecordedInTheTrace) {
  pc::machine().now_us = 12'345'678;
  pc::setcolor(4);
  pc::settextjustify(pc::CENTER_TEXT, pc::TOP_TEXT);
  pc::outtextxy(15, 463, "Hallo");
  pc::outtextxy(-3, 0, "");
  const auto& texts = pc::machine().trace.texts;
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].t_ms, 12'345u);
  EXPECT_EQ(texts[0].x, 15);
  EXPECT_EQ(texts[0].y, 463);
  EXPECT_EQ(texts[0].color, 4);
  EXPECT_EQ(texts[0].text, "Hallo");
  EXPECT_EQ(texts[1].x, -3);
  EXPECT_EQ(texts[1].text, "");
}

TEST_F(BgiTest, PixelsIgnoreTheWriteModeAndReadBackTheirColour) {
  pc::setwritemode(pc::XOR_PUT);
  pc::putpixel(9, 9, 6);
  pc::putpixel(9, 9, 11);
  EXPECT_EQ(pc::getpixel(9, 9), 11);
  EXPECT_EQ(Vga().pixel(9, 9), 11);
  EXPECT_EQ(pc::getpixel(8, 9), 0);
  EXPECT_EQ(pc::getpixel(-1, 9), 0);
  EXPECT_EQ(pc::getpixel(9, kH), 0);
}

TEST_F(BgiTest, ImageSizeCoversHeaderAndFourPlanesPerRow) {
  EXPECT_EQ(pc::imagesize(13, 7, 50, 20), 4 + 5 * 4 * 14);
  EXPECT_EQ(pc::imagesize(50, 20, 13, 7), 4 + 5 * 4 * 14);
  EXPECT_EQ(pc::imagesize(0, 0, 639, 203), 4 + 80 * 4 * 204);
  EXPECT_EQ(pc::imagesize(0, 0, 639, 204), 0xFFFF);
  EXPECT_EQ(pc::imagesize(0, 0, 639, 479), 0xFFFF);
}

TEST_F(BgiTest, GetimagePutimageRoundTripAnUnalignedRectangle) {
  const int l = 13, t = 7, r = 50, b = 20, dx = 101, dy = 203;
  Noise();
  const Screen before;
  std::vector<uint8_t> image(pc::imagesize(l, t, r, b));
  pc::getimage(l, t, r, b, image.data());
  EXPECT_TRUE(Screen() == before);

  pc::putimage(dx, dy, image.data(), pc::COPY_PUT);
  ExpectScreen(before, [&](int x, int y, int old) {
    return InBox(x, y, dx, dy, dx + r - l, dy + b - t) ? before.at(x - dx + l, y - dy + t) : old;
  });

  Noise(7);
  const Screen noise;
  pc::putimage(dx + 3, dy, image.data(), pc::XOR_PUT);
  ExpectScreen(noise, [&](int x, int y, int old) {
    return InBox(x, y, dx + 3, dy, dx + 3 + r - l, dy + b - t) ? old ^ before.at(x - dx - 3 + l, y - dy + t)
                                                               : old;
  });
}

TEST_F(BgiTest, ImagesPartlyOffTheScreenAreClippedAndStillRoundTrip) {
  Noise();
  const Screen before;
  std::vector<uint8_t> corner(pc::imagesize(-5, -3, 9, 6));
  pc::getimage(-5, -3, 9, 6, corner.data());
  pc::setfillstyle(pc::SOLID_FILL, 1);
  pc::bar(0, 0, 20, 20);
  pc::putimage(-5, -3, corner.data(), pc::COPY_PUT);
  ExpectScreen(before, [](int x, int y, int old) {
    return InBox(x, y, 0, 0, 20, 20) && !InBox(x, y, 0, 0, 9, 6) ? 1 : old;
  });

  std::vector<uint8_t> tile(pc::imagesize(0, 0, 20, 20));
  pc::getimage(0, 0, 20, 20, tile.data());
  const Screen now;
  pc::putimage(630, 470, tile.data(), pc::COPY_PUT);
  ExpectScreen(now,
               [&](int x, int y, int old) { return x >= 630 && y >= 470 ? now.at(x - 630, y - 470) : old; });
}

TEST_F(BgiTest, ExtremeCoordinatesAreClippedToTheScreen) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    Expectation expected;
  };
  const auto full = [](int, int, int) { return 10; };
  const Case cases[] = {
      {"bar over everything", [] { pc::bar(INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX); }, full},
      {"row line", [] { pc::line(INT16_MIN, 240, INT16_MAX, 240); },
       Inside([](int, int y) { return y == 240; }, 10)},
      {"diagonal", [] { pc::line(INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX); },
       Inside([](int x, int y) { return x == y; }, 10)},
      {"thick lines on the edges",
       [] {
         Thick(true);
         pc::line(0, 0, kW - 1, 0);
         pc::line(kW - 1, 0, kW - 1, kH - 1);
         pc::line(0, kH - 1, 0, INT16_MAX);
       },
       Inside([](int x, int y) { return y <= 1 || x >= kW - 2 || (x <= 1 && y == kH - 1); }, 10)},
      {"rectangle round the screen", [] { pc::rectangle(-10, -10, 700, 500); },
       [](int, int, int c) { return c; }},
      {"thick rectangle one off",
       [] {
         Thick(true);
         pc::rectangle(-2, -2, kW + 1, kH + 1);
       },
       [](int, int, int c) { return c; }},
      {"pixels off the screen",
       [] {
         pc::putpixel(-1, 0, 10);
         pc::putpixel(kW, 0, 10);
         pc::putpixel(0, kH, 10);
         pc::putpixel(INT16_MIN, INT16_MAX, 10);
       },
       [](int, int, int c) { return c; }},
      {"text at the right edge", [] { pc::outtextxy(636, 100, "WM"); }, Text(636, 100, "WM", 10)},
      {"text across the top left", [] { pc::outtextxy(-3, -4, "H"); }, Text(-3, -4, "H", 10)},
      {"text far away", [] { pc::outtextxy(INT16_MAX, INT16_MIN, "xyz"); },
       [](int, int, int c) { return c; }},
      {"text at the bottom", [] { pc::outtextxy(-7, kH - 3, "Q"); }, Text(-7, kH - 3, "Q", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Noise();
    const Screen before;
    pc::setcolor(10);
    pc::setfillstyle(pc::SOLID_FILL, 10);
    Thick(false);
    c.draw();
    ExpectScreen(before, c.expected);
  }
}

// ScrScl and PCX_Window leave write mode 1, a single plane, set/reset and the like behind: every
// operation must still draw correctly and leave the adapter in the agreed state.
TEST_F(BgiTest, OperationsProgramTheAdapterAndLeaveItClean) {
  std::vector<uint8_t> image(pc::imagesize(0, 0, 9, 3));
  std::vector<uint8_t> pixel_image(image.size());  // 10 x 4 pixels, colour 1 at the top left
  pixel_image[0] = 9;
  pixel_image[2] = 3;
  pixel_image[4] = 0x80;
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::function<bool()> drew;
  };
  const Case cases[] = {
      {"bar", [] { pc::bar(0, 0, 15, 0); },
       [] { return Vga().pixel(0, 0) == 12 && Vga().pixel(15, 0) == 12; }},
      {"line", [] { pc::line(0, 0, 15, 0); },
       [] { return Vga().pixel(0, 0) == 12 && Vga().pixel(16, 0) == 0; }},
      {"xor rectangle",
       [] {
         pc::setwritemode(pc::XOR_PUT);
         pc::rectangle(0, 0, 3, 3);
       },
       [] { return Vga().pixel(3, 3) == 12 && Vga().pixel(1, 1) == 0; }},
      {"putpixel", [] { pc::putpixel(5, 0, 12); },
       [] { return Vga().pixel(5, 0) == 12 && Vga().pixel(4, 0) == 0; }},
      {"getpixel", [] { Vga().set_plane_byte(3, 0, 0x80); }, [] { return pc::getpixel(0, 0) == 8; }},
      {"outtextxy", [] { pc::outtextxy(0, 0, "\xDB"); }, [] { return Vga().pixel(0, 0) == 12; }},
      {"getimage",
       [&] {
         Vga().set_plane_byte(2, 0, 0x80);
         pc::getimage(0, 0, 9, 3, image.data());
       },
       [&] { return image[4] == 0 && image[8] == 0x80; }},
      {"putimage", [&] { pc::putimage(0, 0, pixel_image.data(), pc::COPY_PUT); },
       [] { return Vga().pixel(0, 0) == 1 && Vga().pixel(1, 0) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::setfillstyle(pc::SOLID_FILL, 0);
    pc::bar(0, 0, kW - 1, kH - 1);
    pc::setfillstyle(pc::SOLID_FILL, 12);
    pc::setcolor(12);
    pc::setwritemode(pc::COPY_PUT);
    const std::pair<uint16_t, uint8_t> dirty[] = {
        {0x3C4, pc::Vga::kSeqMapMask},       {0x3C5, 0x03}, {0x3CE, pc::Vga::kGcMode},       {0x3CF, 0x01},
        {0x3CE, pc::Vga::kGcBitMask},        {0x3CF, 0x0F}, {0x3CE, pc::Vga::kGcSetReset},   {0x3CF, 0x05},
        {0x3CE, pc::Vga::kGcEnableSetReset}, {0x3CF, 0x0F}, {0x3CE, pc::Vga::kGcDataRotate}, {0x3CF, 0x1B},
        {0x3CE, pc::Vga::kGcReadMapSelect},  {0x3CF, 0x02}};
    for (const auto& [port, value] : dirty) Vga().out_port(port, value);
    c.draw();
    EXPECT_TRUE(c.drew());
    EXPECT_EQ(Vga().seq_register(pc::Vga::kSeqMapMask), 0x0F);
    EXPECT_EQ(Vga().gc_register(pc::Vga::kGcMode), 0x00);
    EXPECT_EQ(Vga().gc_register(pc::Vga::kGcBitMask), 0xFF);
    EXPECT_EQ(Vga().gc_register(pc::Vga::kGcEnableSetReset), 0x00);
    EXPECT_EQ(Vga().gc_register(pc::Vga::kGcDataRotate), 0x00);
  }
}

TEST_F(BgiTest, SetallpaletteKeepsEntriesOfMinusOne) {
  pc::palettetype palette;
  for (int i = 0; i < 16; ++i) palette.colors[i] = static_cast<int8_t>(i == 6 ? -1 : 0x3F - i);
  pc::setallpalette(&palette);
  EXPECT_EQ(Vga().palette_register(0), 0x3F);
  EXPECT_EQ(Vga().palette_register(15), 0x30);
  EXPECT_EQ(Vga().palette_register(6), 0x14);
}

}  // namespace
