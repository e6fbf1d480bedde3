// What the program took from Borland's conio.h: keyboard input through DOS (kbhit, getch) and the
// run-time library's one-character push-back (ungetch).
#pragma once

namespace pc {

inline constexpr int EOF_CHAR = -1;

int kbhit();
int getch();
int ungetch(int c);

}  // namespace pc
