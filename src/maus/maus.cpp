// MAUS: the dialog toolkit's mouse and keyboard primitives, pointer visibility, the status line and
// its pinned messages.
#include "maus/maus.h"

#include <cstdio>
#include <cstring>

#include "platform/alloc.h"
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
