// Software interrupts as the program raises them with intr(): each number goes to the device or
// service that hooks it on a real PC. Numbers nobody hooks return with the registers unchanged.
#include <cstdio>

#include "platform/dos.h"
#include "platform/dos_interrupts.h"
#include "platform/machine.h"

namespace pc {
namespace {

// Video BIOS, int 10h.
void video_bios(REGPACK& r) {
  Vga& vga = machine().vga;
  switch (r.r_ax) {
    case 0x1010:  // set one DAC colour register: BX register, DH red, CH green, CL blue
      vga.set_dac(r.r_bx, {static_cast<uint8_t>(r.r_dx >> 8), static_cast<uint8_t>(r.r_cx >> 8),
                           static_cast<uint8_t>(r.r_cx)});
      break;
    case 0x1000:  // set one attribute palette register: BL register, BH value
      vga.set_palette_register(r.r_bx & 0xFF, static_cast<uint8_t>(r.r_bx >> 8));
      break;
    default:
      unsupported_function(0x10, r.r_ax);
      break;
  }
}

}  // namespace

void unsupported_function(int intno, uint16_t ax) {
  char what[40];
  std::snprintf(what, sizeof what, "int %02Xh AX=%04X", intno, ax);
  machine().note_unsupported(what);
}

void intr(int intno, REGPACK* regs) {
  Machine& m = machine();
  switch (intno) {
    case 0x10:
      video_bios(*regs);
      break;
    case 0x13:
      bios_disk_interrupt(*regs);
      break;
    case 0x21:
      dos_interrupt(*regs);
      break;
    case 0x2F:
      multiplex_interrupt(*regs);
      break;
    case 0x33:
      if (regs->r_ax == 3) m.poll();  // a position poll lets the host deliver input first
      if (!m.mouse.interrupt(*regs, m.mem)) unsupported_function(intno, regs->r_ax);
      break;
    default:
      unsupported_function(intno, regs->r_ax);
      break;
  }
}

}  // namespace pc
