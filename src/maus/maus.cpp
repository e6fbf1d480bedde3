// MAUS: the dialog toolkit's mouse and keyboard primitives, pointer visibility, the status line and
// its pinned messages, buttons and check boxes, the line editor, and the element table of a dialog with
// its keyboard focus and event loop.
#include "maus/maus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/alloc.h"
#include "platform/bios.h"
#include "platform/conio.h"
#include "platform/dos.h"
#include "platform/dosstdio.h"
#include "platform/dosstdlib.h"
#include "platform/graphics.h"
#include "screen/resource.h"

MausStatus MStat = {0, 0, 0};

void ResetMaus() {
  MStat = {0, 0, 0};
}

namespace {
constexpr int16_t W(uint16_t v) {
  return static_cast<int16_t>(v);
}
}  // namespace

// The arrow pointer: hot spot (2, 1), then 16 screen-mask rows and 16 cursor-mask rows.
pc::FarArray<int16_t, 34> maus_pfeil({
    2,         1,                                                                            //
    W(0xFFFF), W(0xCFFF), W(0xC7FF), W(0xC3FF), W(0xC1FF), W(0xC0FF), W(0xC07F), W(0xC03F),  //
    W(0xC01F), W(0xC00F), W(0xC007), W(0xC007), W(0xE00F), W(0xFF0F), W(0xFFFF), W(0xFFFF),  //
    0x0000,    0x0000,    0x1000,    0x1800,    0x1C00,    0x1E00,    0x1F00,    0x1F80,     //
    0x1FC0,    0x1FE0,    0x1B80,    0x01C0,    0x0000,    0x0000,    0x0000,    0x0000,     //
});

uint16_t InitMouse() {
  RP.r_ax = 0;
  pc::intr(0x33, &RP);
  return RP.r_ax;
}

void MouseArt(int16_t* shape) {
  if (globalmaus != 1) return;
  RP.r_ax = 9;
  RP.r_bx = static_cast<uint16_t>(shape[0]);
  RP.r_cx = static_cast<uint16_t>(shape[1]);
  RP.r_es = pc::FP_SEG(&shape[2]);
  RP.r_dx = pc::FP_OFF(&shape[2]);
  pc::intr(0x33, &RP);
}

void MSpeed(int16_t ratio) {
  if (globalmaus != 1) return;
  RP.r_ax = 0x0F;
  RP.r_cx = RP.r_dx = static_cast<uint16_t>(ratio);
  pc::intr(0x33, &RP);
}

uint16_t MouseStat() {
  if (globalmaus == 0) {
    MStat = {0, 0, 0};
    RP.r_bx = RP.r_cx = RP.r_dx = 0;
    return 0;
  }
  RP.r_ax = 3;
  pc::intr(0x33, &RP);
  MStat.x = RP.r_cx;
  MStat.y = RP.r_dx;
  MStat.buttons = RP.r_bx;
  return RP.r_bx;
}

int16_t IsMouseInArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  MouseStat();
  // The bounds compare as unsigned words: a negative bound never matches.
  return static_cast<uint16_t>(x1) <= MStat.x && MStat.x <= static_cast<uint16_t>(x2) &&
         static_cast<uint16_t>(y1) <= MStat.y && MStat.y <= static_cast<uint16_t>(y2);
}

void While_Klick() {
  while (MouseStat() != 0) {
  }
}

int16_t WaitDelay(int16_t ms) {
  for (int16_t pass = 0; pass < ms; ++pass) {
    LoschTbuf();
    MouseStat();
    if (MStat.buttons == 0 && pc::inportb(0x60) >= 0x80) return 1;
    pc::delay(1);
  }
  return 0;
}

void LoschTbuf() {
  pc::disable();
  pc::poke(0x40, 0x1A, pc::peek(0x40, 0x1C));
  pc::enable();
}

void ShowMouse(uint8_t show) {
  if (globalmaus != 1) return;
  RP.r_ax = show ? 1 : 2;
  pc::intr(0x33, &RP);
}

namespace {

// The status line: a light grey bar at the bottom of the screen with black text.
void DrawStatus(const char* text) {
  pc::setfillstyle(pc::SOLID_FILL, 8);
  ShowMouse(0);
  pc::bar(10, 460, 559, 474);
  if (text) {
    pc::setcolor(0);
    pc::outtextxy(15, 463, text);
  }
  ShowMouse(1);
}

}  // namespace

void ClearStatus() {
  if (msg_to_Klick) return;
  DrawStatus(nullptr);
}

void PrintStatus(const char* text) {
  if (msg_to_Klick) return;
  DrawStatus(text);
}

void PrintStatus_to_Klick(const char* text) {
  DrawStatus(text);
  msg_to_Klick = 1;
}

void ErrorMsg(const char* text) {
  char buffer[70];
  std::snprintf(buffer, sizeof buffer, "ERROR: %s", text);
  PrintStatus_to_Klick(buffer);
  ErrorSound();
}

void Hinweis(const char* text) {
  char buffer[70];
  std::snprintf(buffer, sizeof buffer, "HINT: %s", text);
  PrintStatus_to_Klick(buffer);
  HinweisSound();
}

// ---- Buttons and check boxes -------------------------------------------------------------------

namespace {

struct Linie {
  int16_t x1, y1, x2, y2;
};

// Lines in the current colour, in the order given.
template <size_t N>
void Linien(const Linie (&linien)[N]) {
  for (const Linie& l : linien) pc::line(l.x1, l.y1, l.x2, l.y2);
}

int16_t I(int v) {
  return static_cast<int16_t>(v);
}

}  // namespace

void Button(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* caption, int16_t hot) {
  const uint8_t farbe = static_cast<uint8_t>(pc::getcolor());
  pc::setfillstyle(pc::SOLID_FILL, 8);
  pc::bar(I(x1 + 2), I(y1 + 2), I(x2 - 2), I(y2 - 2));
  pc::setcolor(15);
  Linien({{I(x1 - 1), I(y2 + 1), I(x2 + 1), I(y2 + 1)},
          {I(x2 + 1), I(y1 - 1), I(x2 + 1), I(y2 + 1)},
          {I(x2 - 1), I(y1 + 1), I(x1 + 1), I(y1 + 1)},
          {I(x1 + 1), I(y1 + 1), I(x1 + 1), I(y2 - 1)}});
  pc::setcolor(7);
  Linien({{I(x1 - 1), I(y1 - 1), I(x1 - 1), I(y2 + 1)},
          {I(x1 - 1), I(y1 - 1), x2, I(y1 - 1)},
          {I(x1 + 2), I(y2 - 2), I(x2 - 1), I(y2 - 2)},
          {I(x1 + 1), I(y2 - 1), I(x2 - 1), I(y2 - 1)},
          {I(x2 - 2), I(y2 - 1), I(x2 - 2), I(y1 + 2)},
          {I(x2 - 1), I(y2 - 1), I(x2 - 1), I(y1 + 1)}});
  pc::setcolor(0);
  pc::rectangle(x1, y1, x2, y2);
  // The shifts are arithmetic and trailing spaces count: the original centred by the caption's length.
  const int16_t tx = I(x1 + ((x2 - x1) >> 1) - 4 * static_cast<int>(std::strlen(caption)));
  const int16_t ty = I(y1 + ((y2 - y1) >> 1) - 3);
  OutLineTextxy(tx, ty, caption, hot);
  pc::setcolor(farbe);
}

void OutLineTextxy(int16_t x, int16_t y, const char* text, int16_t hot) {
  pc::outtextxy(x, y, text);
  if (hot != 0) pc::line(I(x + 8 * (hot - 1) - 1), I(y + 9), I(x + 8 * (hot - 1) + 7), I(y + 9));
}

void CheckBox(int16_t x, int16_t y, int16_t ticked) {
  const uint8_t farbe = static_cast<uint8_t>(pc::getcolor());
  pc::setfillstyle(pc::SOLID_FILL, 8);
  pc::bar(I(x + 1), I(y + 1), I(x + 11), I(y + 11));
  if (ticked) {
    pc::setcolor(0);
    Linien({{I(x + 2), I(y + 6), I(x + 2), I(y + 10)},
            {I(x + 3), I(y + 5), I(x + 3), I(y + 10)},
            {I(x + 4), I(y + 8), I(x + 9), I(y + 3)},
            {I(x + 4), I(y + 9), I(x + 10), I(y + 3)}});
  }
  pc::setcolor(15);
  Linien({{x, y, I(x + 12), y}, {x, y, x, I(y + 12)}});
  pc::setcolor(7);
  Linien({{I(x + 12), y, I(x + 12), I(y + 12)}, {x, I(y + 12), I(x + 12), I(y + 12)}});
  pc::setcolor(farbe);
}

// The pressed look: the face moves one pixel right and down, the bevel turns into a shadow on the
// top and left. The unpressed face waits in the slot for ButtonUp.
void ButtonDown(void** slot, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  *slot = pc::malloc(pc::imagesize(I(x1 + 2), I(y1 + 2), I(x2 - 2), I(y2 - 2)));
  if (*slot == nullptr) {
    pc::closegraph();
    pc::puts("Not enough memory");
    pc::exit(-1);
  }
  ShowMouse(0);
  pc::getimage(I(x1 + 2), I(y1 + 2), I(x2 - 2), I(y2 - 2), *slot);
  pc::putimage(I(x1 + 3), I(y1 + 3), *slot, pc::COPY_PUT);
  pc::setcolor(7);
  Linien({{I(x2 - 1), I(y1 + 1), I(x1 + 1), I(y1 + 1)}, {I(x1 + 1), I(y1 + 1), I(x1 + 1), I(y2 - 1)}});
  pc::setcolor(8);
  Linien({{I(x1 + 2), I(y1 + 2), I(x1 + 2), I(y2 - 2)},
          {I(x1 + 3), I(y1 + 2), I(x2 - 2), I(y1 + 2)},
          {I(x1 + 2), I(y2 - 1), I(x2 - 1), I(y2 - 1)},
          {I(x2 - 1), I(y2 - 2), I(x2 - 1), I(y1 + 2)}});
  ShowMouse(1);
  OkSound();
}

void ButtonUp(void** slot, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  ShowMouse(0);
  pc::putimage(I(x1 + 2), I(y1 + 2), *slot, pc::COPY_PUT);
  pc::setcolor(7);
  Linien({{I(x2 - 1), I(y1 + 2), I(x2 - 1), I(y2 - 1)}, {I(x1 + 2), I(y2 - 1), I(x2 - 2), I(y2 - 1)}});
  pc::setcolor(15);
  Linien({{I(x1 + 1), I(y1 + 1), I(x2 - 2), I(y1 + 1)}, {I(x1 + 1), I(y1 + 2), I(x1 + 1), I(y2 - 2)}});
  ShowMouse(1);
  // The original leaves the freed block's address in the slot.
  pc::free(*slot);
}

// Tracks a click that began on the button: pressed look while the pointer is over it with a mouse
// button held. 1 when the mouse button was released over the button (or none was held at all).
uint8_t KlickButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  uint8_t inside = 1;
  bool pressed = false;
  void* slot = nullptr;
  if (MStat.buttons == 0) return inside;
  const uint8_t farbe = static_cast<uint8_t>(pc::getcolor());
  do {
    inside = static_cast<uint8_t>(IsMouseInArea(x1, y1, x2, y2));
    if (!pressed && inside) {
      ButtonDown(&slot, x1, y1, x2, y2);
      pressed = true;
    }
    if (pressed && (!inside || MStat.buttons == 0)) {
      ButtonUp(&slot, x1, y1, x2, y2);
      pressed = false;
    }
  } while (MStat.buttons != 0 || pressed);
  pc::setcolor(farbe);
  return inside;
}

namespace {

// Four lines around a square, clockwise from its top left corner.
void Quadrat(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  Linien({{x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}});
}

}  // namespace

// The click feedback of a check box: a double black frame that stays until the caller redraws the box.
void KlickCheckBox(int16_t x, int16_t y) {
  const uint8_t farbe = static_cast<uint8_t>(pc::getcolor());
  pc::setcolor(0);
  ShowMouse(0);
  Quadrat(x, y, I(x + 12), I(y + 12));
  Quadrat(I(x + 1), I(y + 1), I(x + 11), I(y + 11));
  ShowMouse(1);
  pc::setcolor(farbe);
  While_Klick();
}

// The focus mark on a button's outer rectangle: a second black frame, or the button's own ring.
void ButtonRahmen(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t focused) {
  const uint8_t farbe = static_cast<uint8_t>(pc::getcolor());
  if (focused == 1) {
    pc::setcolor(0);
    pc::rectangle(x1, y1, x2, y2);
  } else {
    pc::setcolor(15);
    Linien({{x1, y2, x2, y2}, {x2, y2, x2, y1}});
    pc::setcolor(7);
    Linien({{x1, y1, x1, y2}, {x1, y1, x2, y1}});
  }
  pc::setcolor(farbe);
}

void CheckBoxRahmen(int16_t x, int16_t y, uint8_t focused) {
  const uint8_t farbe = static_cast<uint8_t>(pc::getcolor());
  pc::setcolor(focused == 1 ? 0 : 8);
  pc::rectangle(I(x - 1), I(y - 1), I(x + 13), I(y + 13));
  pc::setcolor(farbe);
}

// ---- Line input editor -------------------------------------------------------------------------

void WhiteClearN(int16_t x, int16_t y, int16_t n) {
  pc::setfillstyle(pc::SOLID_FILL, 15);
  pc::bar(I(x - 1), I(y - 3), I(x + 8 * n + 1), I(y + 10));
}

void OutTextN(int16_t x, int16_t y, const char* s, int16_t n) {
  char kopie[82];
  // The original trusted every caller to stay within its 82-byte copy; a count outside 0..81 is cut
  // to that range.
  n = std::clamp<int16_t>(n, 0, 81);
  std::strncpy(kopie, s, static_cast<size_t>(n));
  kopie[n] = '\0';
  pc::setcolor(0);
  pc::outtextxy(x, y, kopie);
}

void InputReverse(int16_t x, int16_t y, int16_t n) {
  const int16_t w = I(8 * n);
  pc::setcolor(15);
  pc::setwritemode(pc::XOR_PUT);
  pc::line(I(x - 1), I(y - 3), I(x + w), I(y - 3));
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::THICK_WIDTH);
  for (const int zeile : {y - 1, y + 2, y + 5, y + 8}) pc::line(I(x - 1), I(zeile), I(x + w), I(zeile));
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::NORM_WIDTH);
  pc::setwritemode(pc::COPY_PUT);
}

void ScollInputLine(int16_t tx, int16_t ty, int16_t* column, int16_t n, int16_t maxlen, int16_t cursor,
                    char* buffer) {
  if (*column > n - 1 && cursor <= maxlen) {
    // The window shows the n - 1 characters before the cursor; the cursor's own cell stays blank.
    --*column;
    ShowMouse(0);
    WhiteClearN(tx, ty, n);
    OutTextN(tx, ty, buffer + cursor - (n - 1), I(n - 1));
    ShowMouse(1);
  }
  if (*column < 0) {
    ++*column;
    ShowMouse(0);
    WhiteClearN(tx, ty, n);
    OutTextN(tx, ty, buffer + cursor, n);
    ShowMouse(1);
  }
}

int16_t extended_ungetch(int16_t scan) {
  const uint16_t kopf = pc::peek(0x40, 0x1A);
  const uint16_t neu = kopf == 0x1E ? 0x3C : static_cast<uint16_t>(kopf - 2);
  if (neu == pc::peek(0x40, 0x1C)) return -1;
  pc::poke(0x40, 0x1A, neu);
  pc::poke(0x40, neu, static_cast<uint16_t>(scan << 8));
  return scan;
}

void InitInputLine(ElementListe* liste, int16_t start, int16_t wert) {
  const int16_t* eintrag = liste->ElementTabelle + start;
  const int16_t tx = I(*liste->UrsprungX + eintrag[1] + 18);
  const int16_t ty = I(*liste->UrsprungY + eintrag[2] + 5);
  const int16_t n = I(static_cast<uint16_t>(eintrag[3] - 36) / 8);
  WhiteClearN(tx, ty, n);
  OutTextN(tx, ty, static_cast<const char*>(liste->Werte[wert]), n);
}

void InputRahmen(int16_t x, int16_t y, int16_t width, const char* text, uint8_t focused) {
  const int16_t farbe = pc::getcolor();
  const int16_t n = I(((width - 28) >> 3) - 1);
  WhiteClearN(I(x + 18), I(y + 5), n);
  OutTextN(I(x + 18), I(y + 5), text, n);
  if (focused == 1) InputReverse(I(x + 18), I(y + 5), std::min(I(std::strlen(text)), n));
  pc::setcolor(farbe);
}

namespace {

// One editing run of _Input.
struct Eingabe {
  int16_t x = 0, y = 0, breite = 0;  // the field box
  int16_t tx = 0, ty = 0;            // the text origin
  int16_t n = 0;                     // visible characters
  char* text = nullptr;              // the caller's text, written once at the end
  int16_t maxlen = 0;
  char* puffer = nullptr;  // the edit buffer: maxlen + 2 bytes
  int16_t cursor = 0;
  int16_t spalte = 0;           // the cursor's cell in the window; the window starts at cursor - spalte
  int16_t markiert_breite = 0;  // cells of the entry text's highlight
  uint8_t markiert = 0;         // the whole entry text is selected
  uint8_t neu_zeichnen = 0;
  uint8_t blink = 0;  // the cursor is drawn
  uint8_t ende = 0;
};

int16_t Laenge(const char* s) {
  return I(std::strlen(s));
}

uint8_t MausIn(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  return static_cast<uint16_t>(x1) <= MStat.x && MStat.x <= static_cast<uint16_t>(x2) &&
         static_cast<uint16_t>(y1) <= MStat.y && MStat.y <= static_cast<uint16_t>(y2);
}

void Markierung(const Eingabe& e) {
  ShowMouse(0);
  InputReverse(e.tx, e.ty, e.markiert_breite);
  ShowMouse(1);
}

void FensterLeeren(const Eingabe& e) {
  ShowMouse(0);
  WhiteClearN(e.tx, e.ty, e.n);
  ShowMouse(1);
}

void Scrollen(Eingabe& e) {
  ScollInputLine(e.tx, e.ty, &e.spalte, e.n, e.maxlen, e.cursor, e.puffer);
}

// The selected entry text goes: the window and the buffer are emptied.
void AuswahlLoeschen(Eingabe& e) {
  FensterLeeren(e);
  std::memset(e.puffer, 0, static_cast<size_t>(e.maxlen) + 1);
  e.markiert = 0;
}

bool Beginnen(Eingabe& e) {
  e.puffer = static_cast<char*>(pc::calloc(static_cast<size_t>(e.maxlen) + 2, 1));
  if (!e.puffer) {
    ErrorMsg("Not enough memory");
    return false;
  }
  FensterLeeren(e);
  if (e.text[0] != '\0') {
    std::strncpy(e.puffer, e.text, static_cast<size_t>(e.maxlen));
    ShowMouse(0);
    OutTextN(e.tx, e.ty, e.puffer, e.n);
    e.markiert_breite = std::min(Laenge(e.puffer), e.n);
    InputReverse(e.tx, e.ty, e.markiert_breite);
    ShowMouse(1);
    e.markiert = 1;
  }
  return true;
}

// The scroll arrows: the cursor first goes to the window's edge. Past the text's end it stops at the
// end; the original put it at the window's last cell regardless, beyond the text and, after deletions
// in a scrolled window, beyond the edit buffer.
void AnDenRand(Eingabe& e, bool links) {
  if (links) {
    if (e.spalte > 0) {
      e.cursor = I(e.cursor - e.spalte);
      e.spalte = 0;
    }
    return;
  }
  if (e.spalte < e.n - 1) {
    const int16_t anfang = I(e.cursor - e.spalte);
    e.spalte = std::min(I(e.n - 1), I(Laenge(e.puffer) - anfang));
    e.cursor = I(anfang + e.spalte);
  }
}

// A press on a scroll arrow: one step at once, then after 600 ms one step about every 30 ms while
// the button (or a key) is held.
void Pfeil(Eingabe& e, bool links) {
  const int16_t x1 = links ? e.x : I(e.x + e.breite - 14);
  const int16_t x2 = links ? I(e.x + 14) : I(e.x + e.breite);
  void* gesichert = nullptr;
  uint8_t erster = 1;
  ButtonDown(&gesichert, x1, e.y, x2, I(e.y + 16));
  AnDenRand(e, links);
  do {
    LoschTbuf();
    MouseStat();
    if (links ? e.cursor > 0 : e.cursor < Laenge(e.puffer)) {
      const int16_t schritt = links ? -1 : 1;
      e.cursor = I(e.cursor + schritt);
      e.spalte = I(e.spalte + schritt);
      Scrollen(e);
      pc::delay(30);
    }
    if (erster && WaitDelay(600)) break;
    erster = 0;
  } while (MStat.buttons != 0 || pc::inportb(0x60) < 0x80);
  ButtonUp(&gesichert, x1, e.y, x2, I(e.y + 16));
}

// A press in a text cell, or in the cell right after the text, puts the cursor there.
bool TextKlick(Eingabe& e) {
  const uint16_t mx = MStat.x;
  const uint16_t letzte = static_cast<uint16_t>(e.tx + 8 * (e.n - 1));
  const uint16_t textende = static_cast<uint16_t>(e.tx + 8 * (e.spalte + Laenge(e.puffer + e.cursor)) + 7);
  if (mx < static_cast<uint16_t>(e.tx) || mx > letzte || mx > textende) return false;
  const int16_t neu = I(static_cast<uint16_t>(mx - static_cast<uint16_t>(e.tx)) / 8);
  e.cursor = I(e.cursor + neu - e.spalte);
  e.spalte = neu;
  return true;
}

void MausSchritt(Eingabe& e) {
  if (MouseStat() == 0) return;
  if (e.markiert) {
    Markierung(e);
    e.markiert = 0;
  }
  if (!MausIn(e.x, e.y, I(e.x + e.breite), I(e.y + 16))) {
    e.ende = 1;  // the press stays for the dialog
    return;
  }
  if (!TextKlick(e)) {
    if (MausIn(e.x, e.y, I(e.x + 14), I(e.y + 16)))
      Pfeil(e, true);
    else if (MausIn(I(e.x + e.breite - 14), e.y, I(e.x + e.breite), I(e.y + 16)))
      Pfeil(e, false);
  }
  While_Klick();
}

void Zuruecksetzen(Eingabe& e) {
  e.cursor = 0;
  e.spalte = 0;
  e.markiert = 1;
  if (e.text[0] != '\0') {
    std::strncpy(e.puffer, e.text, static_cast<size_t>(e.maxlen));
    e.puffer[e.maxlen] = '\0';
    e.neu_zeichnen = 1;
  } else {
    FensterLeeren(e);
    std::memset(e.puffer, 0, static_cast<size_t>(e.maxlen) + 1);
    e.markiert = 0;
  }
}

void Rueckschritt(Eingabe& e) {
  // The original ignored Backspace on a selected text but left it selected, with the highlight
  // switched off by the key: the next character then wiped a text that no longer looked selected.
  // Here Backspace deletes the selected text, as a typed character replaces it.
  if (e.markiert) {
    AuswahlLoeschen(e);
    return;
  }
  if (e.cursor == 0) return;
  std::memmove(e.puffer + e.cursor - 1, e.puffer + e.cursor, static_cast<size_t>(e.maxlen + 1 - e.cursor));
  --e.cursor;
  --e.spalte;
  e.neu_zeichnen = 1;
}

void Einfuegen(Eingabe& e, char zeichen) {
  if (e.markiert) AuswahlLoeschen(e);
  if (Laenge(e.puffer) >= e.maxlen) return;
  std::memmove(e.puffer + e.cursor + 1, e.puffer + e.cursor, static_cast<size_t>(e.maxlen + 1 - e.cursor));
  e.puffer[e.cursor] = zeichen;
  const int16_t zx = I(e.tx + 8 * e.spalte);
  ShowMouse(0);
  WhiteClearN(zx, e.ty, 1);
  OutTextN(zx, e.ty, e.puffer + e.cursor, 1);
  ShowMouse(1);
  ++e.cursor;
  ++e.spalte;
  e.neu_zeichnen = 1;
}

void Taste(Eingabe& e, int16_t taste) {
  switch (taste) {
    case 13:
      e.ende = 1;
      break;
    case 9:
    case 10:
      pc::ungetch(taste);
      e.ende = 1;
      break;
    case 27:
      Zuruecksetzen(e);
      break;
    case 8:
      Rueckschritt(e);
      break;
    default:
      Einfuegen(e, static_cast<char>(taste));
  }
}

void Ende(Eingabe& e) {
  const int16_t laenge = Laenge(e.puffer);
  // The original kept a scrolled window here and drew the cursor in a cell that did not match the
  // characters shown; a text that fits the window is shown from its start.
  if (laenge < e.n && e.cursor != e.spalte) {
    ShowMouse(0);
    WhiteClearN(e.tx, e.ty, e.n);
    OutTextN(e.tx, e.ty, e.puffer, e.n);
    ShowMouse(1);
  }
  e.cursor = laenge;
  e.spalte = laenge < e.n ? laenge : e.n;
  e.neu_zeichnen = 1;
}

void SonderTaste(Eingabe& e, int16_t scan) {
  e.markiert = 0;
  switch (scan) {
    case 0x0F:  // Shift-Tab; with the BIOS buffer full it is lost, and the field is left all the same
      extended_ungetch(0x0F);
      e.ende = 1;
      break;
    case 0x47:  // Home
      e.cursor = 0;
      e.spalte = 0;
      e.neu_zeichnen = 1;
      break;
    case 0x4B:  // Left
      if (e.cursor > 0) {
        --e.cursor;
        --e.spalte;
      }
      break;
    case 0x4D:  // Right
      if (e.cursor < Laenge(e.puffer)) {
        ++e.cursor;
        ++e.spalte;
      }
      break;
    case 0x4F:
      Ende(e);
      break;
    case 0x53:  // Delete
      if (e.cursor < Laenge(e.puffer)) {
        std::memmove(e.puffer + e.cursor, e.puffer + e.cursor + 1, static_cast<size_t>(e.maxlen - e.cursor));
        e.neu_zeichnen = 1;
      }
      break;
    default:
      break;
  }
}

// The window from the cursor's cell to its end. With the cursor just left of the window the scroll
// step redraws it all instead.
void Nachzeichnen(Eingabe& e, bool escape) {
  const int16_t zx = I(e.tx + 8 * e.spalte);
  ShowMouse(0);
  if (e.spalte >= 0) {
    WhiteClearN(zx, e.ty, I(e.n - e.spalte));
    OutTextN(zx, e.ty, e.puffer + e.cursor, I(e.n - e.spalte));
  }
  if (escape) InputReverse(e.tx, e.ty, e.markiert_breite);
  ShowMouse(1);
  e.neu_zeichnen = 0;
}

void TastenSchritt(Eingabe& e) {
  if (!pc::kbhit()) return;
  if (e.markiert) Markierung(e);
  const int16_t taste = I(pc::getch());
  if (taste == 0)
    SonderTaste(e, I(pc::getch()));
  else
    Taste(e, taste);
  if (e.ende) return;
  if (e.neu_zeichnen) Nachzeichnen(e, taste == 27);
  Scrollen(e);
}

// The bracket under the cursor's cell, in exclusive-or: drawing it again removes it.
void CursorZeichnen(const Eingabe& e) {
  const int16_t cx = I(e.tx + 8 * e.spalte);
  ShowMouse(0);
  pc::line(I(cx - 1), I(e.ty + 8), I(cx - 1), I(e.ty + 8));
  pc::line(I(cx + 8), I(e.ty + 8), I(cx + 8), I(e.ty + 8));
  pc::line(I(cx - 1), I(e.ty + 9), I(cx + 8), I(e.ty + 9));
  ShowMouse(1);
}

// About 151 ms of waiting; 1 as soon as a key or a mouse press comes.
uint8_t AufEingabeWarten() {
  for (int16_t i = 0; i < 151; ++i) {
    pc::delay(1);
    MouseStat();
    if (pc::kbhit() || MStat.buttons != 0) return 1;
  }
  return 0;
}

// Blinks the cursor until input comes; the cursor is always removed before it is handled.
void Blinken(Eingabe& e) {
  pc::setcolor(15);
  pc::setwritemode(pc::XOR_PUT);
  uint8_t eingabe = 0;
  for (;;) {
    CursorZeichnen(e);
    e.blink ^= 1;
    if (eingabe && e.blink == 0) break;
    eingabe = AufEingabeWarten();
    if (eingabe && e.blink == 0) break;
  }
  pc::setwritemode(pc::COPY_PUT);
}

}  // namespace

int16_t _Input(int16_t x, int16_t y, int16_t width, char* text, int16_t maxlen) {
  Eingabe e{.x = x,
            .y = y,
            .breite = width,
            .tx = I(x + 18),
            .ty = I(y + 5),
            .n = I(((width - 28) >> 3) - 1),
            .text = text,
            .maxlen = maxlen};
  if (!Beginnen(e)) return -1;
  while (!e.ende) {
    MausSchritt(e);
    if (e.ende) break;
    TastenSchritt(e);
    if (e.ende) break;
    Blinken(e);
  }
  const int16_t geaendert = std::strcmp(text, e.puffer) != 0;
  if (geaendert) std::strcpy(text, e.puffer);
  pc::free(e.puffer);
  return geaendert;
}

// ---- Element table and dialog event loop -------------------------------------------------------

namespace {

// One row of the fixed table of element kinds.
struct TypZeile {
  int16_t Grundlaenge;   // words without hot keys
  int16_t TastenProTyp;  // hot-key words
  int16_t WerteProTyp;   // value slots
  int16_t FokusProTyp;   // focus stops
};

// Indexed by TYP_CHECKBOX, TYP_BUTTON, TYP_INPUT.
constexpr TypZeile TypInfo[3] = {{3, 1, 1, 1}, {5, 1, 0, 1}, {5, 1, 1, 1}};

// A record's kind is tested with bit 15, so a word without it is never taken for an element.
constexpr uint16_t kArtMaske = 0x80FF;
constexpr uint16_t kCheckBox = uint16_t{ELEM_ANFANG} | TYP_CHECKBOX;
constexpr uint16_t kButton = uint16_t{ELEM_ANFANG} | TYP_BUTTON;
constexpr uint16_t kInput = uint16_t{ELEM_ANFANG} | TYP_INPUT;

constexpr int16_t kCheckBoxGroesse = 12;
constexpr int16_t kInputHoehe = 16;

// The BIOS shift flags: bit 0 right Shift, bit 1 left Shift, bit 2 Ctrl, bit 3 Alt.
constexpr int16_t kUmschaltBits = 0x0F, kNurStrg = 0x04, kNurAlt = 0x08;

uint16_t Typ(const ElementListe* liste, int16_t start) {
  return static_cast<uint16_t>(liste->ElementTabelle[start]);
}

uint16_t Art(const ElementListe* liste, int16_t start) {
  return Typ(liste, start) & kArtMaske;
}

// Word `i` of the record at `start`.
int16_t Wort(const ElementListe* liste, int16_t start, int16_t i) {
  return liste->ElementTabelle[start + i];
}

int16_t Ox(const ElementListe* liste) {
  return *liste->UrsprungX;
}

int16_t Oy(const ElementListe* liste) {
  return *liste->UrsprungY;
}

// The running indices of a walk through the table in table order.
struct Lauf {
  int16_t Nummer = 0;  // the element's number
  int16_t Start = 0;   // word index of its record
  int16_t Wert = 0;    // index of its first value slot
  int16_t Hilfe = 0;   // ELEM_HILFE elements before it
};

bool Innerhalb(const ElementListe* liste, const Lauf& lauf) {
  return lauf.Nummer < liste->AnzahlElemente;
}

void Weiter(const ElementListe* liste, Lauf& lauf) {
  const uint16_t typ = Typ(liste, lauf.Start);
  EintragsInfo info;
  lauf.Start = I(lauf.Start + Anzahl_Eintraege_pro_Typ(static_cast<int16_t>(typ), &info));
  lauf.Wert = I(lauf.Wert + info.AnzahlWerte);
  if (typ & ELEM_HILFE) ++lauf.Hilfe;
  ++lauf.Nummer;
}

// Both bounds inclusive, compared as unsigned words.
bool ZwischenU(uint16_t v, int lo, int hi) {
  return static_cast<uint16_t>(lo) <= v && v <= static_cast<uint16_t>(hi);
}

char* Text(const ElementListe* liste, int16_t wert) {
  return static_cast<char*>(liste->Werte[wert]);
}

int8_t* Flag(const ElementListe* liste, int16_t wert) {
  return static_cast<int8_t*>(liste->Werte[wert]);
}

}  // namespace

int16_t Anzahl_Eintraege_pro_Typ(int16_t typ, EintragsInfo* info) {
  const TypZeile& zeile = TypInfo[typ & 0xFF];
  EintragsInfo werte;
  werte.AnzahlTasten = zeile.TastenProTyp;
  werte.AnzahlWerte = zeile.WerteProTyp;
  werte.AnzahlFokus = zeile.FokusProTyp;
  werte.AnzahlWorte =
      I(zeile.Grundlaenge + ((static_cast<uint16_t>(typ) & ELEM_TASTE) ? zeile.TastenProTyp : 0));
  if (info) *info = werte;
  return werte.AnzahlWorte;
}

int16_t Is_Mouse_at_Element(ElementListe* liste, int16_t start) {
  const int ox = Ox(liste), oy = Oy(liste);
  const auto w = [&](int16_t i) { return Wort(liste, start, i); };
  switch (Art(liste, start)) {
    case kCheckBox:
      return ZwischenU(MStat.x, ox + w(1), ox + w(1) + kCheckBoxGroesse) &&
             ZwischenU(MStat.y, oy + w(2), oy + w(2) + kCheckBoxGroesse);
    case kButton:
      return ZwischenU(MStat.x, ox + w(1), ox + w(2)) && ZwischenU(MStat.y, oy + w(3), oy + w(4));
    case kInput:
      return ZwischenU(MStat.x, ox + w(1), ox + w(1) + w(3)) &&
             ZwischenU(MStat.y, oy + w(2), oy + w(2) + kInputHoehe);
    default:
      return 0;
  }
}

void InitElemente(ElementListe* liste, int16_t start, int16_t wert) {
  switch (Art(liste, start)) {
    case kCheckBox:
      ShowMouse(0);
      CheckBox(I(Ox(liste) + Wort(liste, start, 1)), I(Oy(liste) + Wort(liste, start, 2)),
               *Flag(liste, wert));
      ShowMouse(1);
      break;
    case kInput:
      ShowMouse(0);
      InitInputLine(liste, start, wert);
      ShowMouse(1);
      break;
    default:
      break;
  }
}

int16_t MakeKlick(ElementListe* liste, int16_t start, int16_t wert, int16_t /*teil*/) {
  const int ox = Ox(liste), oy = Oy(liste);
  const auto w = [&](int16_t i) { return Wort(liste, start, i); };
  switch (Art(liste, start)) {
    case kCheckBox: {
      const int16_t x = I(ox + w(1)), y = I(oy + w(2));
      KlickCheckBox(x, y);
      int8_t* flag = Flag(liste, wert);
      *flag = *flag == 1 ? 0 : 1;
      ShowMouse(0);
      CheckBox(x, y, *flag);
      ShowMouse(1);
      return 0;
    }
    case kButton:
      return KlickButton(I(ox + w(1) + 1), I(oy + w(3) + 1), I(ox + w(2) - 1), I(oy + w(4) - 1)) ? 0 : 1;
    case kInput:
      // An editor that could not start counts as fired: it has shown its error already.
      return _Input(I(ox + w(1)), I(oy + w(2)), w(3), Text(liste, wert), w(4)) != 0 ? 0 : 1;
    default:
      return 1;
  }
}

int16_t Taste_Umformen(int16_t taste, int16_t umschalt) {
  switch (umschalt & kUmschaltBits) {
    case kNurStrg:
      return I(taste - 0x200);
    case kNurAlt:
      return I(taste - 0x100);
    default:
      return taste;
  }
}

namespace {

constexpr int16_t kTab = 9, kZeilenvorschub = 10, kShiftTabScan = 0x0F;
constexpr uint8_t kVor = 1, kZurueck = 2, kAmOrt = 3;
constexpr uint8_t kBewegen = 0, kNurZeichnen = 1;

// The focus mark of the focused element, on or off. An input line's mark is its text shown selected.
void FokusMarke(ElementListe* liste, uint8_t an) {
  const int16_t start = liste->FokusStart;
  const int ox = Ox(liste), oy = Oy(liste);
  const auto w = [&](int16_t i) { return Wort(liste, start, i); };
  switch (Art(liste, start)) {
    case kButton:
      ButtonRahmen(I(ox + w(1)), I(oy + w(3)), I(ox + w(2)), I(oy + w(4)), an);
      break;
    case kCheckBox:
      CheckBoxRahmen(I(ox + w(1)), I(oy + w(2)), an);
      break;
    case kInput:
      InputRahmen(I(ox + w(1)), I(oy + w(2)), w(3), Text(liste, liste->FokusWert), an);
      break;
    default:
      break;
  }
}

// Runs the line editor in the focused input line; true when it changed the text.
bool FokusEditieren(ElementListe* liste) {
  const int16_t start = liste->FokusStart;
  const auto w = [&](int16_t i) { return Wort(liste, start, i); };
  ShowMouse(1);
  const bool geaendert =
      _Input(I(Ox(liste) + w(1)), I(Oy(liste) + w(2)), w(3), Text(liste, liste->FokusWert), w(4)) == 1;
  ShowMouse(0);
  return geaendert;
}

// One step to the next element; 1 when it wrapped around to element 0.
int16_t FokusVor(ElementListe* liste) {
  const uint16_t typ = Typ(liste, liste->FokusStart);
  EintragsInfo info;
  liste->FokusStart = I(liste->FokusStart + Anzahl_Eintraege_pro_Typ(static_cast<int16_t>(typ), &info));
  liste->FokusTeil = 1;
  if (++liste->FokusElement >= liste->AnzahlElemente) {
    liste->FokusElement = liste->FokusWert = liste->FokusStart = liste->FokusHilfe = 0;
    return 1;
  }
  liste->FokusWert = I(liste->FokusWert + info.AnzahlWerte);
  if (typ & ELEM_HILFE) ++liste->FokusHilfe;
  return 0;
}

// One step to the previous element, found by the start bit of its Typ word; 1 when it wrapped around
// to the last element. The original stepped back from element 0 too and read the word before the
// table; here element 0 goes straight to the last element.
int16_t FokusZurueck(ElementListe* liste) {
  int16_t gewendet = 0;
  if (--liste->FokusElement < 0) {
    liste->FokusElement = I(liste->AnzahlElemente - 1);
    liste->FokusWert = liste->LetzterWert;
    liste->FokusStart = liste->LetzterStart;
    liste->FokusHilfe = liste->LetzteHilfe;
    gewendet = 1;
  } else {
    do --liste->FokusStart;
    while (liste->FokusStart > 0 && !(Typ(liste, liste->FokusStart) & ELEM_ANFANG));
    EintragsInfo info;
    Anzahl_Eintraege_pro_Typ(static_cast<int16_t>(Typ(liste, liste->FokusStart)), &info);
    liste->FokusWert = I(liste->FokusWert - info.AnzahlWerte);
    if (Typ(liste, liste->FokusStart) & ELEM_HILFE) --liste->FokusHilfe;
  }
  EintragsInfo info;
  Anzahl_Eintraege_pro_Typ(static_cast<int16_t>(Typ(liste, liste->FokusStart)), &info);
  liste->FokusTeil = info.AnzahlFokus;
  return gewendet;
}

// Moves the focus to the next or previous focus stop. Without any, it gives up on the second
// wrap-around, wherever it stands.
void FokusBewegen(ElementListe* liste, uint8_t richtung) {
  EintragsInfo info;
  Anzahl_Eintraege_pro_Typ(static_cast<int16_t>(Typ(liste, liste->FokusStart)), &info);
  if (richtung == kVor && liste->FokusTeil < info.AnzahlFokus) {
    ++liste->FokusTeil;
    return;
  }
  if (richtung != kVor && liste->FokusTeil > 1) {
    --liste->FokusTeil;
    return;
  }
  int16_t umlaeufe = 2;
  do umlaeufe = I(umlaeufe - (richtung == kVor ? FokusVor(liste) : FokusZurueck(liste)));
  while (umlaeufe > 0 && !(Typ(liste, liste->FokusStart) & ELEM_FOKUS));
}

void FokusHilfeZeigen(ElementListe* liste) {
  if (liste->HilfeAn != 1) return;
  if (Typ(liste, liste->FokusStart) & ELEM_HILFE)
    PrintStatus(liste->HilfeTexte[liste->FokusHilfe]);
  else
    ClearStatus();
}

}  // namespace

int16_t ElementeRahmen(ElementListe* liste, uint8_t mode, uint8_t direction) {
  int16_t ergebnis = 1;
  ShowMouse(0);
  if (liste->Zustand != ZUSTAND_START && direction != kAmOrt) {
    // The line editor leaves its line plain but perhaps scrolled, and a redraw leaves it selected:
    // the line is repainted plain in both cases, where the original drew nothing after the editor.
    FokusMarke(liste, 0);
    FokusBewegen(liste, direction);
  }
  FokusHilfeZeigen(liste);
  if (mode == kBewegen && Art(liste, liste->FokusStart) == kInput) {
    if (FokusEditieren(liste)) ergebnis = 0;
  } else {
    FokusMarke(liste, 1);
  }
  ShowMouse(1);
  return ergebnis;
}

namespace {

// The first call after ZUSTAND_START or ZUSTAND_NEU: draws every element and the focus.
int16_t Aufbauen(ElementListe* liste) {
  const bool neu_start = liste->Zustand == ZUSTAND_START;
  if (neu_start) {
    liste->FokusStart = liste->FokusWert = liste->FokusElement = liste->FokusHilfe = 0;
    liste->FokusTeil = 1;
    liste->AnzahlZusatzTasten = 0;
    ClearStatus();
  }
  Lauf letzter;
  for (Lauf e; Innerhalb(liste, e); Weiter(liste, e)) {
    InitElemente(liste, e.Start, e.Wert);
    if (neu_start && (Typ(liste, e.Start) & ELEM_VORWAHL)) {
      liste->FokusStart = e.Start;
      liste->FokusWert = e.Wert;
      liste->FokusElement = e.Nummer;
      liste->FokusHilfe = e.Hilfe;
    }
    letzter = e;
  }
  int16_t ergebnis = -1;
  if (neu_start) {
    liste->LetzterStart = letzter.Start;
    liste->LetzterWert = letzter.Wert;
    liste->LetzteHilfe = letzter.Hilfe;
    if (ElementeRahmen(liste, kBewegen, kVor) == 0) ergebnis = liste->FokusElement;
  } else {
    ElementeRahmen(liste, kNurZeichnen, kAmOrt);
  }
  liste->Zustand = ZUSTAND_BEREIT;
  return ergebnis;
}

// The help text of the first help element under the pointer, printed when the pointer arrives there.
void SchwebeHilfe(ElementListe* liste) {
  for (Lauf e; Innerhalb(liste, e); Weiter(liste, e)) {
    if (!(Typ(liste, e.Start) & ELEM_HILFE) || !Is_Mouse_at_Element(liste, e.Start)) continue;
    if (liste->Zustand != e.Hilfe) {
      liste->Zustand = e.Hilfe;
      PrintStatus(liste->HilfeTexte[e.Hilfe]);
    }
    return;
  }
  if (liste->Zustand != ZUSTAND_BEREIT) {
    ClearStatus();
    liste->Zustand = ZUSTAND_BEREIT;
  }
}

// A key as the dialog reads it: the character code, or for an extended key its scan code with the
// shift flags of the moment.
struct Tastendruck {
  int16_t Code = 0;
  int16_t Umschalt = 0;
  bool Erweitert = false;
};

Tastendruck TasteLesen() {
  Tastendruck t;
  t.Code = static_cast<int16_t>(pc::getch());
  if (t.Code == 0) {
    t.Umschalt = static_cast<int16_t>(pc::bioskey(2));
    t.Code = static_cast<int16_t>(pc::getch());
    t.Erweitert = true;
  }
  return t;
}

bool ZusatzTasteAusloesen(ElementListe* liste, const Tastendruck& t) {
  for (int16_t j = 0; j < liste->AnzahlZusatzTasten; ++j) {
    const ZusatzTaste& z = liste->ZusatzTasten[j];
    if (Taste_Umformen(z.Taste, t.Umschalt) != t.Code) continue;
    MakeKlick(liste, z.Start, z.Wert, z.Teil);
    msg_to_Klick = 0;
    return true;
  }
  return false;
}

// Activates every element bound to the key, in table order; the number of the last that fired.
int16_t HotKeysAusloesen(ElementListe* liste, const Tastendruck& t) {
  int16_t ergebnis = -1;
  for (Lauf e; Innerhalb(liste, e); Weiter(liste, e)) {
    const uint16_t typ = Typ(liste, e.Start);
    if (!(typ & ELEM_TASTE)) continue;
    EintragsInfo info;
    const int16_t erste = I(Anzahl_Eintraege_pro_Typ(static_cast<int16_t>(typ), &info) - info.AnzahlTasten);
    for (int16_t i = 0; i < info.AnzahlTasten; ++i) {
      if (Taste_Umformen(Wort(liste, e.Start, I(erste + i)), t.Umschalt) != t.Code) continue;
      if (MakeKlick(liste, e.Start, e.Wert, I(i + 1)) == 0) ergebnis = e.Nummer;
      break;
    }
  }
  return ergebnis;
}

int16_t TasteBehandeln(ElementListe* liste) {
  const Tastendruck t = TasteLesen();
  const bool tab = !t.Erweitert && t.Code == kTab;
  if (tab || (t.Erweitert && t.Code == kShiftTabScan)) {
    msg_to_Klick = 0;
    return ElementeRahmen(liste, kBewegen, tab ? kVor : kZurueck) == 0 ? liste->FokusElement : -1;
  }
  if (!t.Erweitert && t.Code == kZeilenvorschub) {
    msg_to_Klick = 0;
    return MakeKlick(liste, liste->FokusStart, liste->FokusWert, liste->FokusTeil) == 0 ? liste->FokusElement
                                                                                        : -1;
  }
  if (ZusatzTasteAusloesen(liste, t)) return -1;
  return HotKeysAusloesen(liste, t);
}

// A press activates the first element under the pointer, in table order; the focus stays.
int16_t KlickBehandeln(ElementListe* liste) {
  for (Lauf e; Innerhalb(liste, e); Weiter(liste, e)) {
    if (Is_Mouse_at_Element(liste, e.Start)) return MakeKlick(liste, e.Start, e.Wert, 1) == 0 ? e.Nummer : -1;
  }
  return -1;
}

}  // namespace

int16_t __CheckMousepos(ElementListe* liste) {
  if (liste->Zustand == ZUSTAND_START || liste->Zustand == ZUSTAND_NEU) return Aufbauen(liste);
  MouseStat();
  if (liste->HilfeAn == 1) SchwebeHilfe(liste);
  int16_t ergebnis = -1;
  if (pc::kbhit())
    ergebnis = TasteBehandeln(liste);
  else if (MStat.buttons != 0)
    ergebnis = KlickBehandeln(liste);
  if (ergebnis != -1) msg_to_Klick = 0;
  return ergebnis;
}
