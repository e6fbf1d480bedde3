// What the program took from Borland's bios.h: bioskey (command 2, the shift flags; 0 and 1 read and
// peek the keyboard buffer).
#pragma once

namespace pc {

int bioskey(int cmd);

}  // namespace pc
