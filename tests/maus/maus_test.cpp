#include "maus/maus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/alloc.h"
#include "platform/conio.h"
#include "platform/graphics.h"
#include "support/pc_fixture.h"
#include "support/program_fixture.h"
#include "support/screen.h"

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

// ---- Buttons and check boxes -------------------------------------------------------------------

constexpr int kW = pc::kScreenWidth, kH = pc::kScreenHeight;
constexpr int kBackground = 3;

// A whole screen of colours: what the widgets should leave, drawn with the primitives their geometry
// is given in, or what the screen shows now.
struct Picture {
  std::vector<uint8_t> px = std::vector<uint8_t>(kW * kH, kBackground);

  static Picture Now() {
    Picture p;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) p.px[y * kW + x] = static_cast<uint8_t>(Pixel(x, y));
    return p;
  }
  int At(int x, int y) const { return px[y * kW + x]; }
  void Put(int x, int y, int c) {
    if (x >= 0 && x < kW && y >= 0 && y < kH) px[y * kW + x] = static_cast<uint8_t>(c);
  }
  // Horizontal, vertical or 45-degree lines, both ends included.
  void Line(int x1, int y1, int x2, int y2, int c) {
    const int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
    const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    ASSERT_TRUE(x1 == x2 || y1 == y2 || std::abs(x2 - x1) == std::abs(y2 - y1));
    for (int i = 0; i <= n; ++i) Put(x1 + i * dx, y1 + i * dy, c);
  }
  void Bar(int x1, int y1, int x2, int y2, int c) {
    for (int y = y1; y <= y2; ++y) Line(x1, y, x2, y, c);
  }
  void Rect(int x1, int y1, int x2, int y2, int c) {
    Line(x1, y1, x2, y1, c);
    Line(x2, y1, x2, y2, c);
    Line(x2, y2, x1, y2, c);
    Line(x1, y2, x1, y1, c);
  }
  // The default 8x8 font from the top left; only the set bits are drawn.
  void Text(int x, int y, const std::string& text, int c) {
    for (size_t i = 0; i < text.size(); ++i) {
      const auto& glyph = pc::font().glyphs[static_cast<uint8_t>(text[i])];
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
          if (glyph[r] & (0x80 >> b)) Put(x + 8 * static_cast<int>(i) + b, y + r, c);
    }
  }
  // A copy of the rectangle moved by (dx, dy).
  void Shift(int x1, int y1, int x2, int y2, int dx, int dy) {
    const Picture old = *this;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) Put(x + dx, y + dy, old.At(x, y));
  }
};

// "" when the screen shows `expected`, else the first differing pixels.
std::string Differences(const Picture& expected) {
  const Picture now = Picture::Now();
  std::ostringstream out;
  int count = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (now.At(x, y) != expected.At(x, y) && ++count <= 8)
        out << "(" << x << "," << y << ") is " << now.At(x, y) << " not " << expected.At(x, y) << "; ";
  if (count > 8) out << count << " pixels differ";
  return out.str();
}

// A raised button on (x1, y1)-(x2, y2): black frame, white bevel top and left, grey shadow bottom and
// right, a ring outside the frame (grey top and left, white bottom and right), and the face.
void RaisedButton(Picture& p, int x1, int y1, int x2, int y2) {
  p.Bar(x1 + 2, y1 + 2, x2 - 2, y2 - 2, 8);
  p.Line(x1 - 1, y2 + 1, x2 + 1, y2 + 1, 15);
  p.Line(x2 + 1, y1 - 1, x2 + 1, y2 + 1, 15);
  p.Line(x2 - 1, y1 + 1, x1 + 1, y1 + 1, 15);
  p.Line(x1 + 1, y1 + 1, x1 + 1, y2 - 1, 15);
  p.Line(x1 - 1, y1 - 1, x1 - 1, y2 + 1, 7);
  p.Line(x1 - 1, y1 - 1, x2, y1 - 1, 7);
  p.Line(x1 + 2, y2 - 2, x2 - 1, y2 - 2, 7);
  p.Line(x1 + 1, y2 - 1, x2 - 1, y2 - 1, 7);
  p.Line(x2 - 2, y2 - 1, x2 - 2, y1 + 2, 7);
  p.Line(x2 - 1, y2 - 1, x2 - 1, y1 + 1, 7);
  p.Rect(x1, y1, x2, y2, 0);
}

// The pressed look over `up`: the face one pixel right and down, a shadow on the top and left.
Picture PressedLook(Picture p, int x1, int y1, int x2, int y2) {
  p.Shift(x1 + 2, y1 + 2, x2 - 2, y2 - 2, 1, 1);
  p.Line(x2 - 1, y1 + 1, x1 + 1, y1 + 1, 7);
  p.Line(x1 + 1, y1 + 1, x1 + 1, y2 - 1, 7);
  p.Line(x1 + 2, y1 + 2, x1 + 2, y2 - 2, 8);
  p.Line(x1 + 3, y1 + 2, x2 - 2, y1 + 2, 8);
  p.Line(x1 + 2, y2 - 1, x2 - 1, y2 - 1, 8);
  p.Line(x2 - 1, y2 - 2, x2 - 1, y1 + 2, 8);
  return p;
}

// The check box's 13x13 square at (x, y): white top and left edge, grey bottom and right edge.
void CheckBoxLook(Picture& p, int x, int y, bool ticked) {
  p.Bar(x + 1, y + 1, x + 11, y + 11, 8);
  if (ticked) {
    p.Line(x + 2, y + 6, x + 2, y + 10, 0);
    p.Line(x + 3, y + 5, x + 3, y + 10, 0);
    p.Line(x + 4, y + 8, x + 9, y + 3, 0);
    p.Line(x + 4, y + 9, x + 10, y + 3, 0);
  }
  p.Line(x, y, x + 12, y, 15);
  p.Line(x, y, x, y + 12, 15);
  p.Line(x + 12, y, x + 12, y + 12, 7);
  p.Line(x, y + 12, x + 12, y + 12, 7);
}

// The widgets on a cyan screen, drawn with colour 5 set, which the routines that keep the colour
// must give back.
class ButtonTest : public testing_support::ProgramTest {
 protected:
  static constexpr int16_t kX1 = 200, kY1 = 200, kX2 = 280, kY2 = 224;  // the button proper
  static constexpr int kInX = 240, kInY = 212;                          // the pointer over it

  void SetUp() override {
    ProgramTest::SetUp();
    pc::setfillstyle(pc::SOLID_FILL, kBackground);
    pc::bar(0, 0, kW - 1, kH - 1);
    pc::setcolor(5);
  }

  // The pointer shown over the button: a drawing that does not hide it is counted as overdraw.
  void PointerOverButton() {
    StartMouse();
    pc::machine().mouse.move_to(kInX, kInY);
    visibility_ = pc::machine().mouse.visibility;
  }

  void ExpectPointerLeftAlone() {
    const auto& m = pc::machine();
    EXPECT_EQ(m.mouse.visibility, visibility_);
    EXPECT_TRUE(m.mouse.visible());
    EXPECT_EQ(m.mouse.overdraw, 0u);
    EXPECT_TRUE(m.trace.unsupported.empty());
  }

  int visibility_ = 0;
};

TEST_F(ButtonTest, ButtonIsRaisedWithACentredCaption) {
  struct Case {
    int16_t x1, y1, x2, y2;
    const char* caption;
    int16_t hot;
    int text_x, text_y;  // the caption's top left
  } cases[] = {
      {100, 100, 180, 124, "", 0, 140, 109},      // no caption, no underline
      {100, 100, 180, 124, "OK", 0, 132, 109},    //
      {100, 100, 180, 124, "OK  ", 2, 124, 109},  // trailing spaces move the caption left
      {50, 60, 131, 85, "Retry", 1, 70, 69},      // odd sizes round down
      {300, 200, 360, 220, "Go", 5, 322, 207},    // underline beyond the caption, across the frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    pc::setfillstyle(pc::SOLID_FILL, kBackground);
    pc::bar(0, 0, kW - 1, kH - 1);
    pc::setcolor(5);
    Button(c.x1, c.y1, c.x2, c.y2, c.caption, c.hot);
    Picture expected;
    RaisedButton(expected, c.x1, c.y1, c.x2, c.y2);
    expected.Text(c.text_x, c.text_y, c.caption, 0);
    if (c.hot) {
      const int left = c.text_x + 8 * (c.hot - 1);
      expected.Line(left - 1, c.text_y + 9, left + 7, c.text_y + 9, 0);
    }
    EXPECT_EQ(Differences(expected), "");
    EXPECT_EQ(pc::getcolor(), 5);
    EXPECT_EQ(pc::machine().bgi.fill_pattern, pc::SOLID_FILL);
    EXPECT_EQ(pc::machine().bgi.fill_color, 8);
  }
}

TEST_F(ButtonTest, CheckBoxShowsItsTickOnlyWhenTicked) {
  for (int16_t ticked : {0, 1, -1}) {
    SCOPED_TRACE(ticked);
    CheckBox(100, 100, 1);  // a tick that an unticked box must cover
    CheckBox(100, 100, ticked);
    Picture expected;
    CheckBoxLook(expected, 100, 100, ticked != 0);
    EXPECT_EQ(Differences(expected), "");
    EXPECT_EQ(pc::getcolor(), 5);
    EXPECT_EQ(pc::machine().bgi.fill_color, 8);
  }
  // The tick's corners: two short strokes down the left, two diagonals up to the right.
  for (auto [x, y] : {std::pair{102, 106}, {102, 110}, {103, 105}, {104, 108}, {109, 103}, {110, 103}})
    EXPECT_EQ(Pixel(x, y), 0) << x << "," << y;
}

TEST_F(ButtonTest, PressedLookIsUndoneExactly) {
  Button(kX1, kY1, kX2, kY2, "Start", 1);
  PointerOverButton();
  const Picture up = Picture::Now();
  const uint32_t free_before = pc::farcoreleft();
  void* slot = nullptr;

  ButtonDown(&slot, kX1, kY1, kX2, kY2);
  EXPECT_EQ(Differences(PressedLook(up, kX1, kY1, kX2, kY2)), "");
  EXPECT_EQ(pc::getcolor(), 8);
  EXPECT_NE(slot, nullptr);
  EXPECT_LT(pc::farcoreleft(), free_before);

  ButtonUp(&slot, kX1, kY1, kX2, kY2);
  EXPECT_EQ(Differences(up), "");
  EXPECT_EQ(pc::getcolor(), 15);
  EXPECT_EQ(pc::farcoreleft(), free_before);
  ExpectPointerLeftAlone();
  EXPECT_TRUE(pc::machine().trace.sounds.empty());
}

TEST_F(ButtonTest, NoMemoryForThePressedLookEndsTheProgram) {
  Button(kX1, kY1, kX2, kY2, "Start", 1);
  PointerOverButton();
  while (pc::farmalloc(1024)) {
  }
  while (pc::malloc(16)) {
  }
  void* slot = nullptr;
  try {
    ButtonDown(&slot, kX1, kY1, kX2, kY2);
    ADD_FAILURE() << "ButtonDown returned";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, 255);
  }
  const auto& m = pc::machine();
  EXPECT_EQ(m.trace.stdout_text, "Not enough memory\n");
  EXPECT_FALSE(m.bgi.initialised);
  EXPECT_EQ(m.mouse.visibility, visibility_);
}

TEST_F(ButtonTest, FocusMarks) {
  Button(kX1, kY1, kX2, kY2, "Start", 1);
  CheckBox(100, 100, 1);
  const Picture plain = Picture::Now();
  Picture focused = plain;
  focused.Rect(kX1 - 1, kY1 - 1, kX2 + 1, kY2 + 1, 0);
  focused.Rect(99, 99, 113, 113, 0);
  // Unfocused, the button gets its ring back, except that the top right corner turns grey where
  // Button leaves it white.
  Picture unfocused = plain;
  unfocused.Line(kX1 - 1, kY2 + 1, kX2 + 1, kY2 + 1, 15);
  unfocused.Line(kX2 + 1, kY2 + 1, kX2 + 1, kY1 - 1, 15);
  unfocused.Line(kX1 - 1, kY1 - 1, kX1 - 1, kY2 + 1, 7);
  unfocused.Line(kX1 - 1, kY1 - 1, kX2 + 1, kY1 - 1, 7);
  unfocused.Rect(99, 99, 113, 113, 8);
  struct Case {
    uint8_t flag;
    const Picture& expected;
  } cases[] = {{1, focused}, {0, unfocused}, {2, unfocused}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    ButtonRahmen(kX1 - 1, kY1 - 1, kX2 + 1, kY2 + 1, 1);  // the mark to draw over
    ButtonRahmen(kX1 - 1, kY1 - 1, kX2 + 1, kY2 + 1, c.flag);
    CheckBoxRahmen(100, 100, c.flag);
    EXPECT_EQ(Differences(c.expected), "");
    EXPECT_EQ(pc::getcolor(), 5);
  }
}

TEST_F(ButtonTest, KlickButtonWithoutAHeldButtonReturnsAtOnce) {
  Button(kX1, kY1, kX2, kY2, "Start", 1);
  const Picture up = Picture::Now();
  const auto& m = pc::machine();
  for (bool driver : {false, true}) {
    SCOPED_TRACE(driver);
    if (driver) PointerOverButton();
    MouseStat();
    const uint64_t start = m.now_us;
    EXPECT_EQ(KlickButton(kX1, kY1, kX2, kY2), 1);
    EXPECT_EQ(m.now_us, start);  // not even a poll
    EXPECT_EQ(Differences(up), "");
    EXPECT_EQ(pc::getcolor(), 5);
    EXPECT_TRUE(m.trace.sounds.empty());
  }
  ExpectPointerLeftAlone();
}

TEST_F(ButtonTest, KlickButtonTracksThePressUntilRelease) {
  struct Case {
    const char* name;
    const char* script;  // each "shot" records the look at that moment
    std::string looks;   // P pressed, U up, one per shot
    uint8_t result;
    uint64_t release_ms;
  } cases[] = {
      {"released inside", "down\nwait 40\nshot a\nmove 250 220\nwait 40\nshot a\nup\n", "PP", 1, 80},
      {"released on the corner", "move 280 224\ndown\nwait 40\nshot a\nup\n", "P", 1, 40},
      {"out and in, released outside",
       "down\nwait 40\nshot a\nmove 400 300\nwait 40\nshot a\nmove 210 205\nwait 40\nshot a\n"
       "move 281 212\nwait 40\nshot a\nup\n",
       "PUPU", 0, 160},
      {"pressed and released outside",
       "move 400 300\ndown\nwait 40\nshot a\nmove 199 212\nwait 40\nshot a\nup\n", "UU", 0, 80},
  };
  Button(kX1, kY1, kX2, kY2, "Start", 1);
  PointerOverButton();
  const Picture up = Picture::Now();
  const Picture pressed = PressedLook(up, kX1, kY1, kX2, kY2);
  const auto& m = pc::machine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::machine().mouse.move_to(kInX, kInY);
    std::string looks;
    const uint64_t start = m.now_us;
    Script(c.script);
    input_->on_shot = [&](const pc::ShotEvent&) {
      looks += Differences(pressed).empty() ? 'P' : Differences(up).empty() ? 'U' : '?';
    };
    MouseStat();  // the caller's poll that found the button held
    EXPECT_EQ(KlickButton(kX1, kY1, kX2, kY2), c.result);
    EXPECT_EQ(looks, c.looks);
    EXPECT_EQ(Differences(up), "");
    EXPECT_EQ(pc::getcolor(), 5);
    EXPECT_EQ(MStat.buttons, 0);
    EXPECT_GE(m.now_us - start, c.release_ms * 1000);
    ExpectPointerLeftAlone();
  }
}

TEST_F(ButtonTest, KlickCheckBoxFramesTheBoxUntilRelease) {
  CheckBox(100, 100, 0);
  StartMouse();
  Picture expected = Picture::Now();
  expected.Rect(100, 100, 112, 112, 0);
  expected.Rect(101, 101, 111, 111, 0);
  visibility_ = pc::machine().mouse.visibility;
  const uint64_t start = pc::machine().now_us;
  Script("move 106 106\ndown\nwait 80\nmove 500 400\nwait 20\nup\n");
  MouseStat();
  KlickCheckBox(100, 100);
  EXPECT_GE(pc::machine().now_us - start, 100'000u);
  EXPECT_EQ(MStat.buttons, 0);
  EXPECT_EQ(Differences(expected), "");
  EXPECT_EQ(pc::getcolor(), 5);
  EXPECT_TRUE(pc::machine().trace.sounds.empty());
  pc::machine().mouse.move_to(106, 106);
  ExpectPointerLeftAlone();
}

}  // namespace
