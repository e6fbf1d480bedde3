// The Borland Graphics Interface as the installer uses it, with its linked EGA/VGA driver: mode set-up,
// colours, solid fills, lines (copy and exclusive-or, normal and thick), rectangles, pixels, 8x8 bitmap
// text, image save/restore and the palette. Everything is drawn into the emulated VGA planes through the
// adapter's own registers; between operations the adapter is left with map mask 0x0F, write mode 0,
// bit mask 0xFF, set/reset disabled and the copy function.
#pragma once

#include <cstdint>

namespace pc {

enum GraphicsDrivers { DETECT = 0, EGA = 3, VGA = 9 };
enum GraphicsModes { EGALO = 0, EGAHI = 1, VGALO = 0, VGAMED = 1, VGAHI = 2 };
enum GraphicsErrors {
  grOk = 0,
  grNoInitGraph = -1,
  grNotDetected = -2,
  grFileNotFound = -3,
  grInvalidDriver = -4,
  grInvalidMode = -10,
  grError = -11,
};
enum LineStyles { SOLID_LINE = 0, DOTTED_LINE = 1, CENTER_LINE = 2, DASHED_LINE = 3, USERBIT_LINE = 4 };
enum LineWidths { NORM_WIDTH = 1, THICK_WIDTH = 3 };
enum FillStyles { EMPTY_FILL = 0, SOLID_FILL = 1, USER_FILL = 12 };
enum PutOps { COPY_PUT = 0, XOR_PUT = 1 };
enum TextJust { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2, BOTTOM_TEXT = 0, TOP_TEXT = 2 };
enum Fonts { DEFAULT_FONT = 0 };
enum Directions { HORIZ_DIR = 0 };

struct textsettingstype {
  int16_t font = DEFAULT_FONT;
  int16_t direction = HORIZ_DIR;
  int16_t charsize = 1;
  int16_t horiz = LEFT_TEXT;
  int16_t vert = TOP_TEXT;
};

inline constexpr int MAXCOLORS = 15;
struct palettetype {
  uint8_t size = 16;
  int8_t colors[MAXCOLORS + 1] = {};
};

// The linked driver's registration token (what EGAVGA_driver is in the original).
extern const int EGAVGA_driver;

// Returns the driver number (>= 0), or grInvalidDriver for anything but &EGAVGA_driver.
int16_t registerbgidriver(const void* driver);
// DETECT picks the adapter's best mode (VGA/VGAHI, EGA/EGAHI); on failure *graphdriver gets the error.
void initgraph(int16_t* graphdriver, int16_t* graphmode, const char* pathtodriver);
int16_t graphresult();  // the last error, then grOk
int16_t getgraphmode();
void closegraph();

void setcolor(int16_t color);
int16_t getcolor();
void setfillstyle(int16_t pattern, int16_t color);
void setwritemode(int16_t mode);  // COPY_PUT or XOR_PUT, for line and rectangle
void setlinestyle(int16_t linestyle, uint16_t upattern, int16_t thickness);

// Both corners and both end points are inclusive; everything is clipped to the 640x480 screen.
void bar(int16_t left, int16_t top, int16_t right, int16_t bottom);
void line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);
void putpixel(int16_t x, int16_t y, int16_t color);
uint16_t getpixel(int16_t x, int16_t y);

void outtextxy(int16_t x, int16_t y, const char* text);
void gettextsettings(textsettingstype* settings);
void settextjustify(int16_t horiz, int16_t vert);

// Image: width - 1 and height - 1 as 16-bit little-endian words, then per row the bytes of planes 0 to 3,
// (width + 7) / 8 bytes each, bit 7 of the first byte the leftmost pixel. imagesize gives 0xFFFF for an
// image of 64 KiB - 1 bytes or more; getimage does not store such an image.
uint16_t imagesize(int16_t left, int16_t top, int16_t right, int16_t bottom);
void getimage(int16_t left, int16_t top, int16_t right, int16_t bottom, void* bitmap);
void putimage(int16_t left, int16_t top, const void* bitmap, int16_t op);  // COPY_PUT or XOR_PUT

void setallpalette(const palettetype* palette);  // entries of -1 keep their register

}  // namespace pc
