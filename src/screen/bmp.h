// BMP: the backdrop picture loader.
#pragma once

#include <cstdint>

// Draws the 16-colour PCX picture `path` with its top left corner at (*x, *y); *x may be moved left to a
// byte boundary. 0 drawn, -1 read error, -2 not a picture of the accepted kind, -3 no file or memory.
int16_t PCX_Window(int16_t* x, int16_t* y, const char* path);
