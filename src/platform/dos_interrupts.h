// The DOS and BIOS services that intr() reaches for disks and drives: int 21h (the IOCTL and drive
// parameter block functions), int 13h (BIOS disk parameters) and int 2Fh (the CD-ROM extension).
#pragma once

namespace pc {

struct REGPACK;

void dos_interrupt(REGPACK& r);
void bios_disk_interrupt(REGPACK& r);
void multiplex_interrupt(REGPACK& r);

}  // namespace pc
