#include "maus/maus.h"

#include <gtest/gtest.h>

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

}  // namespace

// ---- Element table and dialog event loop -------------------------------------------------------

namespace {

using testing_support::Filled;
using testing_support::Pixel;

constexpr int kBackground = 3;

// A dialog built in the test: its element words, help texts and value slots, and the list pointing
// to them.
struct TestDialog {
  TestDialog(std::initializer_list<uint16_t> words, int16_t count, std::vector<const char*> help = {},
             std::vector<void*> values = {}, int16_t x = 0, int16_t y = 0)
      : ox(x), oy(y), hilfe(std::move(help)), werte(std::move(values)) {
    for (uint16_t w : words) tabelle.push_back(static_cast<int16_t>(w));
    liste.UrsprungX = &ox;
    liste.UrsprungY = &oy;
    liste.AnzahlElemente = count;
    liste.Zustand = ZUSTAND_START;
    liste.HilfeTexte = hilfe.data();
    liste.HilfeAn = 1;
    liste.ElementTabelle = tabelle.data();
    liste.Werte = werte.data();
  }
  TestDialog(const TestDialog&) = delete;
  TestDialog& operator=(const TestDialog&) = delete;

  int16_t ox, oy;
  std::vector<int16_t> tabelle;
  std::vector<const char*> hilfe;
  std::vector<void*> werte;
  ElementListe liste{};
};

// The installer's five records: Start and Abort buttons, two input lines, one check box.
constexpr std::initializer_list<uint16_t> kInstallerWords = {
    0xF801, 450, 519, 28,     80, 0x011F,  //
    0xF001, 523, 592, 28,     80, 0x001B,  //
    0xF002, 35,  123, 399,    65, 0x0069,  //
    0xF002, 35,  159, 399,    65, 0x0063,  //
    0xF000, 36,  187, 0x0064,
};

// Buttons and check boxes without hot keys:
//   0 button (10..60, 10..40), focus stop, help "Eins"
//   1 check box at (100, 20), help "Zwei", no focus stop
//   2 button (200..260, 10..40), focus stop, no help
//   3 check box at (300, 20), focus stop, help "Drei"
constexpr std::initializer_list<uint16_t> kFocusWords = {
    0xD001, 10,  60,  10, 40,  //
    0x9000, 100, 20,           //
    0xC001, 200, 260, 10, 40,  //
    0xD000, 300, 20,
};

class DialogTest : public testing_support::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    pc::setfillstyle(pc::SOLID_FILL, kBackground);
    pc::bar(0, 0, 639, 479);
  }
  void TearDown() override {
    EXPECT_TRUE(pc::machine().trace.unsupported.empty());
    EXPECT_EQ(pc::machine().mouse.overdraw, 0u);
    ProgramTest::TearDown();
  }

  // Polls the dialog for `ms` of virtual time; the numbers of the elements that fired, in order.
  static std::vector<int16_t> Poll(TestDialog& d, uint64_t ms) {
    std::vector<int16_t> fired;
    const uint64_t end = pc::machine().now_us + ms * 1000;
    while (pc::machine().now_us < end) {
      const int16_t r = __CheckMousepos(&d.liste);
      if (r != -1) fired.push_back(r);
    }
    return fired;
  }
  // Plays `script` from now and polls until it is over.
  std::vector<int16_t> Run(TestDialog& d, const std::string& script, uint64_t ms = 200) {
    Script(script);
    return Poll(d, ms);
  }

  static std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const auto& t : pc::machine().trace.texts) out.push_back(t.text);
    return out;
  }
  static std::string LastText() {
    const auto& texts = pc::machine().trace.texts;
    return texts.empty() ? "" : texts.back().text;
  }
  static bool StatusBlank() { return Filled(10, 460, 559, 474, 8); }
};

// The focus mark of a button element on its outer rectangle.
void ExpectButtonMark(int x1, int y1, int x2, int y2, bool focused) {
  const int mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
  EXPECT_EQ(Pixel(mx, y1), focused ? 0 : 7);
  EXPECT_EQ(Pixel(x1, my), focused ? 0 : 7);
  EXPECT_EQ(Pixel(mx, y2), focused ? 0 : 15);
  EXPECT_EQ(Pixel(x2, my), focused ? 0 : 15);
}

// The focus mark of a check box at (x, y): one pixel outside the 13 x 13 box.
void ExpectCheckBoxMark(int x, int y, bool focused) {
  const int colour = focused ? 0 : 8;
  EXPECT_EQ(Pixel(x - 1, y - 1), colour);
  EXPECT_EQ(Pixel(x + 13, y + 6), colour);
  EXPECT_EQ(Pixel(x + 6, y + 13), colour);
}

bool Ticked(int x, int y) {
  return Pixel(x + 2, y + 8) == 0;
}

TEST(ElementTableTest, RecordLengthsFollowTheKindAndTheHotKeyFlag) {
  TestDialog d(kInstallerWords, 5);
  std::vector<int16_t> starts;
  for (int16_t start = 0, n = 0; n < 5; ++n) {
    starts.push_back(start);
    start += Anzahl_Eintraege_pro_Typ(d.tabelle[start], nullptr);
  }
  EXPECT_EQ(starts, (std::vector<int16_t>{0, 6, 12, 18, 24}));

  const struct {
    uint16_t typ;
    EintragsInfo info;
  } cases[] = {
      {0x8000, {1, 1, 1, 3}}, {0xA000, {1, 1, 1, 4}}, {0x8001, {1, 0, 1, 5}},
      {0xE801, {1, 0, 1, 6}}, {0x8002, {1, 1, 1, 5}}, {0xF002, {1, 1, 1, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typ);
    EintragsInfo info{-1, -1, -1, -1};
    EXPECT_EQ(Anzahl_Eintraege_pro_Typ(static_cast<int16_t>(c.typ), &info), c.info.AnzahlWorte);
    EXPECT_EQ(info.AnzahlTasten, c.info.AnzahlTasten);
    EXPECT_EQ(info.AnzahlWerte, c.info.AnzahlWerte);
    EXPECT_EQ(info.AnzahlFokus, c.info.AnzahlFokus);
    EXPECT_EQ(info.AnzahlWorte, c.info.AnzahlWorte);
  }
}

TEST(ElementTableTest, TasteUmformenTakesOffTheModifierOfCtrlOrAltAlone) {
  const struct {
    int16_t taste, umschalt, result;
  } cases[] = {
      {0x011F, 0x08, 0x1F},         {0x011F, 0x18, 0x1F},   {0x011F, 0x48, 0x1F},
      {0x023B, 0x04, 0x3B},         {0x011F, 0x0C, 0x011F}, {0x011F, 0x09, 0x011F},
      {0x011F, 0x06, 0x011F},       {0x011F, 0x00, 0x011F}, {0x0064, 0x08, 0x64 - 0x100},
      {0x0064, 0x04, 0x64 - 0x200}, {0x001B, 0x02, 0x001B},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.taste << " " << c.umschalt);
    EXPECT_EQ(Taste_Umformen(c.taste, c.umschalt), c.result);
  }
}

TEST_F(DialogTest, HitTestsIncludeTheRightAndBottomEdges) {
  TestDialog d(kInstallerWords, 5, {}, {}, 4, 2);
  const struct {
    int16_t start;
    uint16_t x, y;
    int16_t on;
  } cases[] = {
      {0, 454, 30, 1},  {0, 523, 82, 1},   {0, 453, 30, 0},   {0, 524, 50, 0},   {0, 500, 83, 0},
      {12, 39, 125, 1}, {12, 438, 141, 1}, {12, 439, 141, 0}, {12, 438, 142, 0}, {12, 38, 130, 0},
      {24, 40, 189, 1}, {24, 52, 201, 1},  {24, 53, 195, 0},  {24, 45, 202, 0},  {24, 39, 188, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " at " << c.x << "," << c.y);
    MStat = {c.x, c.y, 0};
    EXPECT_EQ(Is_Mouse_at_Element(&d.liste, c.start), c.on);
  }
  // The bounds compare as unsigned words: an element reaching left of the screen's edge is never hit.
  d.ox = -40;
  MStat = {0, 190, 0};
  EXPECT_EQ(Is_Mouse_at_Element(&d.liste, 24), 0);
}

TEST_F(DialogTest, FirstCallDrawsTheElementsAndFocusesThePreselectedOne) {
  uint8_t first = 0, second = 2;
  TestDialog d({0x9000, 100, 20, 0xC801, 10, 60, 10, 40, 0xD800, 300, 20, 0x8800, 400, 20}, 4,
               {"Eins", "Drei"}, {&first, &second, &first}, 5, 7);
  StartMouse();
  EXPECT_EQ(__CheckMousepos(&d.liste), -1);
  EXPECT_EQ(d.liste.Zustand, ZUSTAND_BEREIT);
  // The last preselected element holds the focus, even if it is no focus stop.
  EXPECT_EQ(d.liste.FokusElement, 3);
  EXPECT_EQ(d.liste.FokusStart, 11);
  EXPECT_EQ(d.liste.FokusWert, 2);
  EXPECT_EQ(d.liste.FokusHilfe, 2);
  EXPECT_EQ(d.liste.LetzterStart, 11);
  EXPECT_EQ(d.liste.LetzterWert, 2);
  EXPECT_EQ(d.liste.LetzteHilfe, 2);
  EXPECT_FALSE(Ticked(105, 27));
  EXPECT_TRUE(Ticked(305, 27));  // a flag of 2 draws a tick
  ExpectCheckBoxMark(405, 27, true);
  EXPECT_EQ(Pixel(304, 26), kBackground);  // no mark on the others
  EXPECT_TRUE(StatusBlank());  // element 3 has no help text
}

TEST_F(DialogTest, WithoutPreselectionElementZeroHoldsTheFocus) {
  uint8_t flag = 0;
  TestDialog d({0x8000, 100, 20, 0xC001, 10, 60, 10, 40}, 2, {}, {&flag});
  __CheckMousepos(&d.liste);
  EXPECT_EQ(d.liste.FokusElement, 0);
  ExpectCheckBoxMark(100, 20, true);
  EXPECT_EQ(Pixel(35, 10), kBackground);
}

TEST_F(DialogTest, TabAndShiftTabVisitTheFocusStopsAndWrapAround) {
  uint8_t a = 0, b = 0;
  TestDialog d(kFocusWords, 4, {"Eins", "Zwei", "Drei"}, {&a, &b}, 3, 5);
  StartMouse();
  __CheckMousepos(&d.liste);
  EXPECT_EQ(LastText(), "Eins");
  const struct {
    const char* key;
    int16_t element, start, wert, hilfe;
    const char* help;  // nullptr: the status line is cleared
  } steps[] = {
      {"Tab", 2, 8, 1, 2, nullptr},       {"Tab", 3, 13, 1, 2, "Drei"},
      {"Tab", 0, 0, 0, 0, "Eins"},        {"Shift+Tab", 3, 13, 1, 2, "Drei"},
      {"Shift+Tab", 2, 8, 1, 2, nullptr}, {"Shift+Tab", 0, 0, 0, 0, "Eins"},
      {"Shift+Tab", 3, 13, 1, 2, "Drei"}, {"Tab", 0, 0, 0, 0, "Eins"},
  };
  int16_t previous = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.key << " to " << s.element);
    const size_t texts = Texts().size();
    EXPECT_TRUE(Run(d, std::string("wait 10\nkey ") + s.key + "\n").empty());
    EXPECT_EQ(d.liste.FokusElement, s.element);
    EXPECT_EQ(d.liste.FokusStart, s.start);
    EXPECT_EQ(d.liste.FokusWert, s.wert);
    EXPECT_EQ(d.liste.FokusHilfe, s.hilfe);
    EXPECT_EQ(d.liste.FokusTeil, 1);
    if (s.help) {
      EXPECT_EQ(LastText(), s.help);
    } else {
      EXPECT_EQ(Texts().size(), texts);
      EXPECT_TRUE(StatusBlank());
    }
    // The mark moves from the element left to the element reached.
    const auto mark = [&](int16_t element, bool on) {
      if (element == 0) ExpectButtonMark(13, 15, 63, 45, on);
      if (element == 2) ExpectButtonMark(203, 15, 263, 45, on);
      if (element == 3) ExpectCheckBoxMark(303, 25, on);
    };
    mark(previous, previous == s.element);
    mark(s.element, true);
    previous = s.element;
  }
}

TEST_F(DialogTest, WithoutFocusStopsTabGivesUpAfterTheSecondWrapAround) {
  uint8_t a = 0;
  TestDialog d({0x8001, 10, 60, 10, 40, 0x8000, 100, 20, 0x8001, 200, 260, 10, 40}, 3, {}, {&a});
  __CheckMousepos(&d.liste);
  Run(d, "wait 10\nkey Tab\n");
  EXPECT_EQ(d.liste.FokusElement, 0);
  EXPECT_EQ(d.liste.FokusStart, 0);
  Run(d, "wait 10\nkey Shift+Tab\n");
  EXPECT_EQ(d.liste.FokusElement, 2);
  EXPECT_EQ(d.liste.FokusStart, 8);
  EXPECT_EQ(d.liste.FokusWert, 1);
  ExpectButtonMark(200, 10, 260, 40, true);
  ExpectButtonMark(10, 10, 60, 40, false);
}

TEST_F(DialogTest, LineFeedActivatesTheFocusedElement) {
  uint8_t a = 0, b = 0;
  TestDialog d(kFocusWords, 4, {"Eins", "Zwei", "Drei"}, {&a, &b});
  StartMouse();
  __CheckMousepos(&d.liste);
  EXPECT_EQ(Run(d, "wait 10\nkey Ctrl+Enter\n"), std::vector<int16_t>{0});
  Run(d, "wait 10\nkey Tab\nkey Tab\n");
  EXPECT_EQ(Run(d, "wait 10\nkey Ctrl+Enter\n"), std::vector<int16_t>{3});
  EXPECT_EQ(b, 1);
  EXPECT_EQ(a, 0);
  EXPECT_TRUE(Ticked(300, 20));
  EXPECT_EQ(d.liste.FokusElement, 3);  // activation leaves the focus where it is
  // Plain Enter means nothing of its own.
  EXPECT_TRUE(Run(d, "wait 10\nkey Enter\n").empty());
  EXPECT_EQ(b, 1);
}

TEST_F(DialogTest, AKeyedButtonFiresAtOnceWithoutThePressedLook) {
  TestDialog d(kInstallerWords, 2, {"Start", "Abort"});
  StartMouse();
  __CheckMousepos(&d.liste);
  std::vector<int> before;
  for (int y = 29; y < 80; ++y)
    for (int x = 524; x < 592; ++x) before.push_back(Pixel(x, y));
  const uint64_t t0 = pc::machine().now_us;
  Script("wait 10\nkey Esc\n");
  int16_t r = -1;
  while (r == -1) r = __CheckMousepos(&d.liste);
  EXPECT_EQ(r, 1);
  EXPECT_LT(pc::machine().now_us - t0, 12'000u);  // as soon as the key is read
  std::vector<int> after;
  for (int y = 29; y < 80; ++y)
    for (int x = 524; x < 592; ++x) after.push_back(Pixel(x, y));
  EXPECT_EQ(after, before);
}

TEST_F(DialogTest, HotKeys) {
  const struct {
    const char* name;
    uint16_t taste;
    const char* script;
    bool fires;
  } cases[] = {
      {"Alt+S", 0x011F, "key Alt+S", true},
      {"s is not Alt+S", 0x011F, "key s", false},
      {"Alt+S is not s", 0x0073, "key Alt+S", false},
      {"letter", 0x0069, "key i", true},
      {"letters are case-sensitive", 0x0069, "key Shift+i", false},
      {"upper case", 0x0049, "key Shift+i", true},
      {"bare scan code, extended key", 0x003B, "key F1", true},
      {"bare scan code, same character", 0x003B, "key ;", true},
      {"bare scan code, not with Ctrl", 0x003B, "key Ctrl+F1", false},
      {"Ctrl form", 0x025E, "key Ctrl+F1", true},  // Ctrl+F1 is scan code 0x5E
      {"Ctrl+letter reads its control code", 0x0004, "key Ctrl+d", true},
      {"Esc", 0x001B, "key Esc", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t flag = 0;
    TestDialog d({0xA000, 100, 20, c.taste}, 1, {}, {&flag});
    __CheckMousepos(&d.liste);
    const auto fired = Run(d, std::string("wait 10\n") + c.script + "\n");
    EXPECT_EQ(fired, c.fires ? std::vector<int16_t>{0} : std::vector<int16_t>{});
    EXPECT_EQ(flag, c.fires ? 1 : 0);
  }
}

TEST_F(DialogTest, EveryElementBoundToAKeyFiresAndTheLastIsReported) {
  uint8_t a = 0, b = 0;
  TestDialog d(
      {0xA000, 100, 20, 'x', 0xA001, 10, 60, 10, 40, 'x', 0xA000, 300, 20, 'x', 0x8001, 200, 260, 10, 40}, 4,
      {}, {&a, &b});
  StartMouse();
  __CheckMousepos(&d.liste);
  EXPECT_EQ(Run(d, "wait 10\nkey x\n"), std::vector<int16_t>{2});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
}

TEST_F(DialogTest, AClickActivatesOnlyTheFirstElementUnderThePointer) {
  uint8_t a = 0, b = 0;
  // A button without help over two check boxes with help texts.
  TestDialog d({0x8001, 90, 200, 10, 60, 0x9000, 100, 20, 0x9000, 105, 25}, 3, {"Zwei", "Drei"}, {&a, &b});
  StartMouse();
  __CheckMousepos(&d.liste);
  EXPECT_EQ(Run(d, "wait 10\nmove 108 28\nwait 50\n"), std::vector<int16_t>{});
  EXPECT_EQ(LastText(), "Zwei");  // the first element with a help text
  EXPECT_EQ(d.liste.Zustand, 0);
  EXPECT_EQ(Run(d, "wait 10\nclick 108 28\n"), std::vector<int16_t>{0});
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(d.liste.FokusElement, 0);
}

TEST_F(DialogTest, ACheckBoxToggledByClickFiresWhereverTheButtonIsReleased) {
  uint8_t flag = 2;
  TestDialog d({0x8000, 100, 20}, 1, {}, {&flag}, 10, 10);
  StartMouse();
  __CheckMousepos(&d.liste);
  EXPECT_TRUE(Ticked(110, 30));
  EXPECT_EQ(Run(d, "wait 10\nmove 112 32\ndown\nwait 20\nmove 400 300\nwait 20\nup\n"),
            std::vector<int16_t>{0});
  EXPECT_EQ(flag, 1);  // a flag other than 1 toggles to 1
  EXPECT_TRUE(Ticked(110, 30));
  EXPECT_EQ(Run(d, "wait 10\nclick 122 42\n"), std::vector<int16_t>{0});
  EXPECT_EQ(flag, 0);
  EXPECT_FALSE(Ticked(110, 30));
  // The focus frame one pixel outside is not part of the box.
  EXPECT_TRUE(Run(d, "wait 10\nclick 123 42\n").empty());
  EXPECT_EQ(flag, 0);
}

TEST_F(DialogTest, HoverHelpFollowsThePointer) {
  uint8_t a = 0, b = 0;
  TestDialog d(kFocusWords, 4, {"Eins", "Zwei", "Drei"}, {&a, &b});
  StartMouse();
  __CheckMousepos(&d.liste);
  const struct {
    const char* script;
    int16_t zustand;
    const char* help;  // nullptr: cleared
    size_t printed;
  } steps[] = {
      {"move 105 25", 1, "Zwei", 1},
      {"move 305 25", 2, "Drei", 1},
      {"move 230 25", ZUSTAND_BEREIT, nullptr, 0},
      {"move 30 25", 0, "Eins", 1},
      {"move 30 30", 0, "Eins", 0},
      {"move 620 400", ZUSTAND_BEREIT, nullptr, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.script);
    const size_t texts = Texts().size();
    Run(d, std::string("wait 10\n") + s.script + "\n", 50);
    EXPECT_EQ(d.liste.Zustand, s.zustand);
    EXPECT_EQ(Texts().size(), texts + s.printed);  // printed once, on arrival
    if (s.help)
      EXPECT_EQ(LastText(), s.help);
    else
      EXPECT_TRUE(StatusBlank());
  }
}

TEST_F(DialogTest, APinnedMessageIsNotReplacedByHoverHelp) {
  uint8_t a = 0, b = 0;
  TestDialog d(kFocusWords, 4, {"Eins", "Zwei", "Drei"}, {&a, &b});
  StartMouse();
  __CheckMousepos(&d.liste);
  Hinweis("Wait");
  const size_t texts = Texts().size();
  Run(d, "wait 10\nmove 105 25\n", 50);
  EXPECT_EQ(d.liste.Zustand, 1);
  EXPECT_EQ(Texts().size(), texts);
  EXPECT_EQ(msg_to_Klick, 1);
  // Tab releases the message; the newly focused element's help replaces it at once.
  Run(d, "wait 10\nkey Tab\nkey Tab\n");
  EXPECT_EQ(msg_to_Klick, 0);
  EXPECT_EQ(LastText(), "Drei");
  // The pointer still rests on element 1: its text comes back only after leaving and returning.
  Run(d, "wait 10\n", 50);
  EXPECT_EQ(LastText(), "Drei");
  Run(d, "wait 10\nmove 230 25\nwait 10\nmove 105 25\n", 50);
  EXPECT_EQ(LastText(), "Zwei");
}

TEST_F(DialogTest, AFiringElementReleasesAPinnedMessageButLeavesItShown) {
  uint8_t a = 0, b = 0;
  TestDialog d(kFocusWords, 4, {"Eins", "Zwei", "Drei"}, {&a, &b});
  StartMouse();
  __CheckMousepos(&d.liste);
  ErrorMsg("Oops");
  EXPECT_EQ(Run(d, "wait 10\nclick 600 300\n"), std::vector<int16_t>{});
  EXPECT_EQ(msg_to_Klick, 1);  // a click beside every element changes nothing
  EXPECT_EQ(Run(d, "wait 10\nclick 305 25\n"), std::vector<int16_t>{3});
  EXPECT_EQ(msg_to_Klick, 0);
  EXPECT_EQ(LastText(), "ERROR: Oops");
}

TEST_F(DialogTest, WithoutAMouseDriverThePointerRestsAtTheOrigin) {
  pc::machine().mouse.installed = false;
  uint8_t a = 0, b = 0;
  TestDialog d({0xD001, 0, 60, 0, 40, 0x9000, 100, 20, 0xC001, 200, 260, 10, 40, 0xD000, 300, 20}, 4,
               {"Eins", "Zwei", "Drei"}, {&a, &b});
  StartMouse();
  EXPECT_EQ(globalmaus, 0);
  __CheckMousepos(&d.liste);
  EXPECT_TRUE(Run(d, "wait 10\nclick 105 25\n").empty());
  EXPECT_EQ(a, 0);
  EXPECT_EQ(d.liste.Zustand, 0);  // element 0 covers (0, 0)
  Run(d, "wait 10\nkey Tab\nkey Tab\nkey Ctrl+Enter\n");
  EXPECT_EQ(b, 1);
}

TEST_F(DialogTest, ARedrawKeepsTheFocus) {
  uint8_t a = 0, b = 1;
  TestDialog d(kFocusWords, 4, {"Eins", "Zwei", "Drei"}, {&a, &b});
  StartMouse();
  __CheckMousepos(&d.liste);
  Run(d, "wait 10\nkey Tab\nkey Tab\n");
  ASSERT_EQ(d.liste.FokusElement, 3);
  b = 0;
  pc::setfillstyle(pc::SOLID_FILL, kBackground);
  pc::bar(0, 0, 639, 100);
  d.liste.Zustand = ZUSTAND_NEU;
  EXPECT_EQ(__CheckMousepos(&d.liste), -1);
  EXPECT_EQ(d.liste.Zustand, ZUSTAND_BEREIT);
  EXPECT_EQ(d.liste.FokusElement, 3);
  EXPECT_FALSE(Ticked(300, 20));
  ExpectCheckBoxMark(300, 20, true);
  EXPECT_EQ(Pixel(10, 10), kBackground);  // buttons are not drawn, only marked
  EXPECT_EQ(LastText(), "Drei");
}

TEST_F(DialogTest, ARedrawShowsAFocusedInputLineSelected) {
  char text[66] = "C:\\VLK2";
  TestDialog d({0xC802, 35, 123, 399, 65}, 1, {}, {text}, 0, 0);
  StartMouse();
  Script("wait 10\nkey Enter\n");
  EXPECT_EQ(__CheckMousepos(&d.liste), -1);  // the editor ran and changed nothing
  d.liste.Zustand = ZUSTAND_NEU;
  EXPECT_EQ(__CheckMousepos(&d.liste), -1);
  const int tx = 35 + 18, ty = 123 + 5;
  EXPECT_EQ(Pixel(tx - 1, ty - 3), 0);           // the highlight
  EXPECT_EQ(Pixel(tx + 8 * 7 + 2, ty - 3), 15);  // past the text
}

TEST_F(DialogTest, APreselectedInputLineIsEditedByTheFirstCall) {
  char text[66] = "C:\\VLK2";
  uint8_t flag = 1;
  TestDialog d(kInstallerWords, 5, {"s", "a", "d", "o"}, {text, text, &flag});
  d.tabelle[0] = static_cast<int16_t>(0xF001);
  d.tabelle[12] = static_cast<int16_t>(0xF802);
  StartMouse();
  Script("wait 10\ntype d:\\x\nkey Enter\n");
  EXPECT_EQ(__CheckMousepos(&d.liste), 2);
  EXPECT_STREQ(text, "d:\\x");
  EXPECT_EQ(d.liste.Zustand, ZUSTAND_BEREIT);
  EXPECT_EQ(d.liste.FokusElement, 2);
}

TEST_F(DialogTest, TabInALineOpenedByAClickMovesTheFocusOnFromTheFocusedElement) {
  char prog[66] = "C:\\VLK2", icon[66] = "C:\\VLK2\\KAV_AICO";
  uint8_t flag = 1;
  TestDialog d(kInstallerWords, 5, {"s", "a", "d", "d", "o"}, {prog, icon, &flag});
  StartMouse();
  __CheckMousepos(&d.liste);
  ASSERT_EQ(d.liste.FokusElement, 0);
  EXPECT_TRUE(Run(d, "wait 10\nclick 100 165\nwait 50\nkey Tab\n", 300).empty());
  EXPECT_EQ(d.liste.FokusElement, 1);
  ExpectButtonMark(450, 28, 519, 80, false);
  ExpectButtonMark(523, 28, 592, 80, true);
}

TEST_F(DialogTest, TheInstallerDialogRunsByKeyboard) {
  char prog[66] = "C:\\VLK2", icon[66] = "C:\\VLK2\\KAV_AICO";
  uint8_t flag = 1;
  TestDialog d(kInstallerWords, 5, {"Start", "Abort", "Dir", "Dir", "Option"}, {prog, icon, &flag});
  StartMouse();
  __CheckMousepos(&d.liste);
  ExpectButtonMark(450, 28, 519, 80, true);
  EXPECT_EQ(LastText(), "Start");
  // Tab to Abort, Tab into the program directory line, where the editor runs at once; its Tab moves
  // on into the icon directory line, left unchanged with Enter; then the option and Start by hot key.
  const auto fired =
      Run(d, "wait 10\nkey Tab\nkey Tab\ntype e:\\y\nkey Tab\nkey Enter\nkey d\nkey Alt+S\n", 1000);
  EXPECT_EQ(fired, (std::vector<int16_t>{2, 4, 0}));
  EXPECT_STREQ(prog, "e:\\y");
  EXPECT_STREQ(icon, "C:\\VLK2\\KAV_AICO");
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(d.liste.FokusElement, 3);
}

}  // namespace
