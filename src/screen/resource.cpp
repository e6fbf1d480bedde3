// RESOURCE: the incremental progress bar, the signal sounds and window decoration (shadow, bevel
// frames, the framed panel).
#include "screen/resource.h"

#include <cstdint>
#include <cstring>

#include "maus/maus.h"
#include "platform/dos.h"
#include "platform/graphics.h"

namespace {

int16_t I(int v) {
  return static_cast<int16_t>(v);
}

void Linie(int x1, int y1, int x2, int y2) {
  pc::line(I(x1), I(y1), I(x2), I(y2));
}

void Flaeche(int left, int top, int right, int bottom) {
  pc::bar(I(left), I(top), I(right), I(bottom));
}

}  // namespace

void Balken(int16_t x, int16_t y, int16_t width, int16_t height, int32_t done, int32_t total,
            int16_t* stand) {
  pc::setcolor(14);
  pc::setfillstyle(pc::SOLID_FILL, 6);
  const int16_t limit = static_cast<int16_t>(x + width + 3);
  int16_t right = limit;
  if (total != 0) {
    // The original computed done * width / total in floating point and truncated it.
    // Values that would not fit the 16-bit end are clamped instead of wrapping.
    const double end = x + static_cast<double>(done) * width / static_cast<double>(total);
    right =
        end > limit ? limit : static_cast<int16_t>(end < INT16_MIN ? INT16_MIN : static_cast<int32_t>(end));
  }
  if (right != x) {
    pc::bar(static_cast<int16_t>(x + *stand), static_cast<int16_t>(y + 1), right,
            static_cast<int16_t>(y + height));
    if (*stand == 0) pc::line(x, y, x, static_cast<int16_t>(y + height));
    pc::line(static_cast<int16_t>(x + *stand), y, right, y);
  }
  *stand = static_cast<int16_t>(right - x);
}

void OkSound() {}

void ErrorSound() {
  for (int i = 0; i < 6; ++i) {
    pc::sound(200);
    pc::delay(6);
    pc::sound(600);
    pc::delay(3);
    pc::sound(300);
    pc::delay(6);
  }
  pc::nosound();
}

void HinweisSound() {
  ErrorSound();
}

void Draw_Tal_Berg(int16_t left, int16_t top, int16_t right, int16_t bottom, char raised) {
  pc::setcolor(raised == 0 ? 15 : 7);
  pc::line(left, bottom, right, bottom);
  pc::line(right, bottom, right, top);
  pc::setcolor(raised == 0 ? 7 : 15);
  pc::line(left, top, right, top);
  pc::line(left, top, left, bottom);
}

void DrawTal(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  Draw_Tal_Berg(left, top, right, bottom, 0);
}

void Fensterschatten(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  pc::setcolor(8);
  pc::setwritemode(pc::XOR_PUT);
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::THICK_WIDTH);
  Linie(right + 2, top + 3, right + 2, bottom + 3);
  Linie(left + 3, bottom + 2, right, bottom + 2);
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::NORM_WIDTH);
  pc::setwritemode(pc::COPY_PUT);
}

namespace {

// The frame round the panel's title and the title, centred by 4 pixels per character.
void Titel(int left, int top, int right, const char* title) {
  const int n = static_cast<int>(std::strlen(title));
  const int tx = I(left + ((right - left) >> 1) - 4 * n);
  const int te = tx + 8 * n;
  pc::setcolor(7);
  Linie(tx - 5, top + 5, te + 3, top + 5);
  Linie(tx - 5, top + 5, tx - 5, top + 18);
  pc::setcolor(15);
  Linie(tx - 5, top + 18, te + 3, top + 18);
  Linie(te + 3, top + 18, te + 3, top + 5);
  pc::setcolor(0);
  pc::outtextxy(I(tx), I(top + 8), title);
}

// A caption-less button at the left of the title bar with a left-pointing arrow.
void Schliessfeld(int left, int top) {
  Button(I(left + 4), I(top + 4), I(left + 24), I(top + 19), "", 0);
  pc::setcolor(0);
  pc::putpixel(I(left + 12), I(top + 9), 0);
  Linie(left + 11, top + 10, left + 16, top + 10);
  Linie(left + 10, top + 11, left + 16, top + 11);
  Linie(left + 11, top + 12, left + 16, top + 12);
  pc::putpixel(I(left + 12), I(top + 13), 0);
}

void Titelleiste(int left, int top, int right, int16_t closeBox, const char* title) {
  pc::setfillstyle(pc::SOLID_FILL, 8);
  Flaeche(left + 4, top + 4, right - 4, top + 21);
  Linie(left + 5, top + 22, right - 5, top + 22);
  if (title[0] != '#') Titel(left, top, right, title);
  pc::setcolor(7);
  if (closeBox == 1) Schliessfeld(left, top);
}

}  // namespace

void PutPaper(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t fill, int16_t titleBar,
              int16_t closeBox, const char* title) {
  const int16_t farbe = pc::getcolor();
  pc::setfillstyle(pc::SOLID_FILL, 8);
  Flaeche(left + 1, top + 1, right - 1, top + 3);
  Flaeche(left + 1, top + 1, left + 3, bottom - 1);
  Flaeche(left + 1, bottom - 3, right - 1, bottom - 1);
  Flaeche(right - 3, top + 1, right - 1, bottom - 1);
  pc::setfillstyle(pc::SOLID_FILL, fill);
  Flaeche(left + 5, top + 5, right - 5, bottom - 5);
  pc::setcolor(7);
  Linie(right, top, right, bottom);
  Linie(right, bottom, left, bottom);
  Linie(left + 4, top + 4, right - 4, top + 4);
  Linie(left + 4, top + 4, left + 4, bottom - 4);
  pc::setcolor(15);
  Linie(left, top, right, top);
  Linie(left, top, left, bottom);
  Linie(right - 4, top + 4, right - 4, bottom - 4);
  Linie(right - 4, bottom - 4, left + 4, bottom - 4);
  pc::setcolor(7);
  if (titleBar == 1) Titelleiste(left, top, right, closeBox, title);
  Fensterschatten(left, top, right, bottom);
  pc::setcolor(farbe);
}
