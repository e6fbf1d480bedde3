// RESOURCE: the incremental progress bar and the signal sounds.
#include "screen/resource.h"

#include <cstdint>

#include "platform/dos.h"
#include "platform/graphics.h"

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
