// COLOR: the installer's screen palette. The 16 colour numbers are mapped onto colour registers of the
// standard 64-colour range; two registers get greys of their own.
#include "screen/color.h"

#include "platform/dos.h"
#include "platform/graphics.h"

namespace {

void SetColorRegister(uint16_t reg, uint8_t level) {
  pc::REGPACK r;
  r.r_ax = 0x1010;
  r.r_bx = reg;
  r.r_dx = static_cast<uint16_t>(level << 8);
  r.r_cx = static_cast<uint16_t>(level << 8 | level);
  pc::intr(0x10, &r);
}

}  // namespace

void SetPal() {
  static const pc::palettetype kPalette = {
      16, {0x00, 0x04, 0x02, 0x0E, 0x01, 0x05, 0x03, 0x38, 0x07, 0x24, 0x3A, 0x3E, 0x39, 0x3D, 0x3B, 0x3F}};
  pc::setallpalette(&kPalette);
  SetColorRegister(0x38, 0x25);
  SetColorRegister(0x07, 0x30);
}
