// The DOS and BIOS services that intr() reaches for disks and drives: int 21h (the IOCTL and drive
// parameter block functions), int 13h (BIOS disk parameters) and int 2Fh (the CD-ROM extension).
#pragma once

#include <cstdint>

namespace pc {

struct REGPACK;

void dos_interrupt(REGPACK& r);
void bios_disk_interrupt(REGPACK& r);
void multiplex_interrupt(REGPACK& r);

// Records that the program called a function of interrupt `intno` (AX = `ax`) that the model lacks.
void unsupported_function(int intno, uint16_t ax);

}  // namespace pc
