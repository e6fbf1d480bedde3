// Interim drive services: every drive query fails until the drive table serves them.
#include "platform/dos_interrupts.h"

#include "platform/dos.h"

namespace pc {

void dos_interrupt(REGPACK& r) {
  r.r_ax = 1;  // invalid function
  r.r_flags |= kCarryFlag;
}
void bios_disk_interrupt(REGPACK& r) { r.r_flags |= kCarryFlag; }
void multiplex_interrupt(REGPACK&) {}

}  // namespace pc
