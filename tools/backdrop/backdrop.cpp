// The installer dialog's backdrop picture. It carries the dialog's whole fixed face: title, button faces
// and captions, the frames, arrows and labels of the input lines, the check box's label, the troughs and
// labels of the progress bars and the frame of the status line. The installer draws only the live parts
// on top (texts of the input lines, check box, focus marks, pressed looks, bars, status texts), so the
// picture leaves those places as the installer expects them.
#include "backdrop/backdrop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "backdrop/pcx_writer.h"
#include "maus/maus.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "screen/color.h"
#include "screen/resource.h"

namespace backdrop {
namespace {

// Colour numbers of the installer's palette.
enum Colour : int16_t {
  kBlack = 0,
  kRed = 1,
  kGreen = 2,
  kBlue = 4,
  kShadow = 7,
  kFace = 8,
  kWhite = 15,
};

struct Rect {
  int16_t left, top, right, bottom;
};

// The dialog's elements and the installer's fixed screen places, in screen pixels.
constexpr Rect kStart = {450, 28, 519, 80};  // element rectangles; the button proper lies 1 pixel inside
constexpr Rect kAbort = {523, 28, 592, 80};
constexpr int16_t kInputWidth = 399;
constexpr int16_t kInputHeight = 16;
constexpr int16_t kArrowWidth = 14;
struct InputLine {
  int16_t x, y;
  const char* label;
  int16_t hot;  // the hot key's letter in the label
};
constexpr InputLine kInputs[] = {{35, 123, "Program directory:", 10}, {35, 159, "Icon directory:", 2}};
constexpr int16_t kCheckX = 36, kCheckY = 187;
struct BarPlace {
  int16_t x, y;
  const char* label;
};
constexpr int16_t kFileBarWidth = 112, kBarHeight = 5;
constexpr BarPlace kFileBars[] = {{25, 364, "KAV.BAT"},       {25, 384, "VELKORA2.EXE"},
                                  {25, 404, "RESOURCE.KV2"},  {323, 364, "WAIT.COM"},
                                  {323, 384, "VELKORA2.DOC"}, {323, 404, "EINSTELL.KV2"}};
constexpr BarPlace kIconBar = {25, 424, "Icons"};
constexpr int16_t kIconBarWidth = 410;
constexpr Rect kStatus = {10, 460, 559, 474};

// The panels of this picture.
constexpr Rect kScreen = {0, 0, 639, 479};
constexpr Rect kTitleBar = {4, 4, 635, 21};
constexpr Rect kHeader = {14, 28, 440, 80};
constexpr Rect kSettings = {14, 98, 449, 212};
constexpr Rect kKeys = {459, 98, 625, 212};
constexpr Rect kAbout = {14, 224, 625, 330};
constexpr Rect kProgress = {14, 344, 625, 444};

constexpr int16_t kCharWidth = 8;

int16_t I(int v) {
  return static_cast<int16_t>(v);
}

int16_t TextWidth(const char* text) {
  return I(kCharWidth * static_cast<int>(std::strlen(text)));
}

void Fill(const Rect& r, int16_t colour) {
  pc::setfillstyle(pc::SOLID_FILL, colour);
  pc::bar(r.left, r.top, r.right, r.bottom);
}

void Text(int16_t x, int16_t y, const char* text, int16_t colour, int16_t hot = 0) {
  pc::setcolor(colour);
  OutLineTextxy(x, y, text, hot);
}

// Text of the 8x8 font at `scale` times its size, each font pixel a square.
void BigText(int16_t x, int16_t y, const char* text, int16_t colour, int16_t scale) {
  pc::setfillstyle(pc::SOLID_FILL, colour);
  for (int i = 0; text[i] != '\0'; ++i) {
    const auto& glyph = pc::font().glyphs[static_cast<uint8_t>(text[i])];
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        if ((glyph[row] & (0x80 >> col)) == 0) continue;
        const int left = x + (i * 8 + col) * scale, top = y + row * scale;
        pc::bar(I(left), I(top), I(left + scale - 1), I(top + scale - 1));
      }
    }
  }
}

// A two-pixel sunken edge whose inner line lies on `r`: shadow grey and white outside, black and face
// grey inside.
void SunkenEdge(const Rect& r) {
  DrawTal(I(r.left - 1), I(r.top - 1), I(r.right + 1), I(r.bottom + 1));
  pc::setcolor(kFace);
  pc::line(r.left, r.bottom, r.right, r.bottom);
  pc::line(r.right, r.bottom, r.right, r.top);
  pc::setcolor(kBlack);
  pc::line(r.left, r.top, r.right, r.top);
  pc::line(r.left, r.top, r.left, r.bottom);
}

// An etched frame (a groove) with its title set into the top edge.
void GroupBox(const Rect& r, const char* title) {
  pc::setcolor(kWhite);
  pc::rectangle(I(r.left + 1), I(r.top + 1), r.right, r.bottom);
  pc::setcolor(kShadow);
  pc::rectangle(r.left, r.top, I(r.right - 1), I(r.bottom - 1));
  const int16_t tx = I(r.left + 12);
  Fill({I(tx - 4), r.top, I(tx + TextWidth(title) + 3), I(r.top + 1)}, kFace);
  Text(tx, I(r.top - 3), title, kBlue);
}

void Window() {
  Fill(kScreen, kFace);
  pc::setcolor(kBlack);
  pc::rectangle(kScreen.left, kScreen.top, kScreen.right, kScreen.bottom);
  Draw_Tal_Berg(1, 1, 638, 478, 1);
  DrawTal(I(kTitleBar.left - 1), I(kTitleBar.top - 1), I(kTitleBar.right + 1), I(kTitleBar.bottom + 1));
  Fill(kTitleBar, kBlue);
  const char* title = "VLK2 Setup";
  Text(I((kTitleBar.left + kTitleBar.right + 1 - TextWidth(title)) / 2), I(kTitleBar.top + 5), title, kWhite);
}

void Header() {
  SunkenEdge(kHeader);
  Fill({I(kHeader.left + 1), I(kHeader.top + 1), I(kHeader.right - 1), I(kHeader.bottom - 1)}, kWhite);
  const int16_t x = I(kHeader.left + 14), y = I(kHeader.top + 8);
  BigText(I(x + 2), I(y + 2), "VELKORA 2", kShadow, 2);
  BigText(x, y, "VELKORA 2", kBlue, 2);
  Text(I(x + 168), I(y + 4), "Installation", kBlack);
  Text(x, I(y + 28), "Check the two directories, then press Start.", kBlack);
}

// A tick for Start and a cross for Abort, drawn with thick lines.
void Tick(int16_t cx, int16_t cy) {
  pc::setcolor(kGreen);
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::THICK_WIDTH);
  pc::line(I(cx - 6), I(cy), I(cx - 2), I(cy + 4));
  pc::line(I(cx - 2), I(cy + 4), I(cx + 6), I(cy - 4));
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::NORM_WIDTH);
}

void Cross(int16_t cx, int16_t cy) {
  pc::setcolor(kRed);
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::THICK_WIDTH);
  pc::line(I(cx - 5), I(cy - 5), I(cx + 5), I(cy + 5));
  pc::line(I(cx - 5), I(cy + 5), I(cx + 5), I(cy - 5));
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::NORM_WIDTH);
}

// A button face on an element rectangle: a pictogram, the caption with its hot letter and the key.
void DialogButton(const Rect& element, void (*pictogram)(int16_t, int16_t), const char* caption, int16_t hot,
                  const char* key) {
  const Rect b = {I(element.left + 1), I(element.top + 1), I(element.right - 1), I(element.bottom - 1)};
  Button(b.left, b.top, b.right, b.bottom, "", 0);
  const int16_t cx = I(b.left + ((b.right - b.left) >> 1));
  pictogram(cx, I(b.top + 11));
  Text(I(cx - TextWidth(caption) / 2), I(b.top + 24), caption, kBlack, hot);
  Text(I(cx - TextWidth(key) / 2), I(b.top + 37), key, kBlue);
}

// A scroll arrow of an input line: a small raised button with a triangle pointing left or right.
void ArrowButton(int16_t x, int16_t y, bool left) {
  Button(x, y, I(x + kArrowWidth), I(y + kInputHeight), "", 0);
  pc::setcolor(kBlack);
  const int16_t cy = I(y + kInputHeight / 2);
  for (int i = 0; i < 4; ++i) {
    const int16_t col = I(left ? x + 5 + i : x + 9 - i);
    pc::line(col, I(cy - i), col, I(cy + i));
  }
}

// The field of an input line: a white field in a black frame on the element's box, with the scroll
// arrows at its ends, set into a sunken edge.
void InputField(const InputLine& in) {
  const int16_t right = I(in.x + kInputWidth), bottom = I(in.y + kInputHeight);
  Text(in.x, I(in.y - 13), in.label, kBlack, in.hot);
  Fill({I(in.x + 1), I(in.y + 1), I(right - 1), I(bottom - 1)}, kWhite);
  ArrowButton(in.x, in.y, true);
  ArrowButton(I(right - kArrowWidth), in.y, false);
  // The arrows' outer rings reach into the field; the field stays white up to their frames.
  Fill({I(in.x + kArrowWidth + 1), I(in.y + 1), I(in.x + kArrowWidth + 1), I(bottom - 1)}, kWhite);
  Fill({I(right - kArrowWidth - 1), I(in.y + 1), I(right - kArrowWidth - 1), I(bottom - 1)}, kWhite);
  DrawTal(I(in.x - 1), I(in.y - 1), I(right + 1), I(bottom + 1));
  pc::setcolor(kBlack);
  pc::rectangle(in.x, in.y, right, bottom);
}

void Settings() {
  GroupBox(kSettings, "Target");
  for (const InputLine& in : kInputs) InputField(in);
  Text(I(kCheckX + 20), I(kCheckY + 3), "Update AUTOEXEC.BAT (PATH)", kBlack, 3);
}

void Keys() {
  GroupBox(kKeys, "Keys");
  static const char* const kRows[][2] = {
      {"Tab", "next"}, {"Shift+Tab", "back"}, {"Ctrl+Enter", "press"}, {"Alt+S", "Start"}, {"Esc", "Abort"}};
  int16_t y = I(kKeys.top + 16);
  for (const auto& row : kRows) {
    Text(I(kKeys.left + 12), y, row[0], kBlue);
    Text(I(kKeys.left + 108), y, row[1], kBlack);
    y = I(y + 18);
  }
}

void About() {
  GroupBox(kAbout, "About the installation");
  static const char* const kLines[] = {
      "Setup copies VELKORA 2 from this disk to your hard disk. It needs",
      "2 MB of free space on the drive of the program directory.",
      "Both directories must be given with their drive, as in C:\\VLK2.",
      "",
      "1. The six program files are unpacked into the program directory.",
      "2. The icons are copied into the icon directory.",
      "3. If ticked, the program directory goes to the front of the PATH",
      "   line in AUTOEXEC.BAT; the old file is kept as AUTOEXEC.BAK.",
  };
  int16_t y = I(kAbout.top + 14);
  for (const char* line : kLines) {
    Text(I(kAbout.left + 14), y, line, kBlack);
    y = I(y + 11);
  }
}

// The trough of a progress bar: the whole area the bar may fill (up to 3 pixels past its width), white,
// in a sunken edge, with the bar's label to its right.
void BarTrough(const BarPlace& b, int16_t width) {
  const Rect area = {b.x, b.y, I(b.x + width + 3), I(b.y + kBarHeight)};
  SunkenEdge({I(area.left - 1), I(area.top - 1), I(area.right + 1), I(area.bottom + 1)});
  Fill(area, kWhite);
  Text(I(area.right + 10), I(b.y - 1), b.label, kBlack);
}

void Progress() {
  GroupBox(kProgress, "Progress");
  for (const BarPlace& b : kFileBars) BarTrough(b, kFileBarWidth);
  BarTrough(kIconBar, kIconBarWidth);
}

void StatusFrame() {
  SunkenEdge({I(kStatus.left - 1), I(kStatus.top - 1), I(kStatus.right + 1), I(kStatus.bottom + 1)});
  Fill(kStatus, kFace);
}

uint16_t ScreenOffset(int y, int byte) {
  return static_cast<uint16_t>(y * pc::kBytesPerRow + byte);
}

}  // namespace

void Draw() {
  Window();
  Header();
  DialogButton(kStart, Tick, "Start", 1, "Alt+S");
  DialogButton(kAbort, Cross, "Abort", 1, "Esc");
  Settings();
  Keys();
  About();
  Progress();
  StatusFrame();
}

bool Render(const std::string& font_path, std::string& error) {
  if (!pc::load_default_font(font_path, error)) return false;
  pc::reset_machine();
  pc::registerbgidriver(&pc::EGAVGA_driver);
  int16_t driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  SetPal();
  Draw();
  return true;
}

std::vector<uint8_t> EncodeScreen() {
  const pc::Vga& vga = pc::machine().vga;
  pcx::PlanarPicture p;
  p.width = pc::kScreenWidth;
  p.height = pc::kScreenHeight;
  p.bytes_per_line = pc::kBytesPerRow;
  p.lines.reserve(size_t{p.height} * pcx::kPlanes * p.bytes_per_line);
  for (int y = 0; y < p.height; ++y)
    for (int plane = 0; plane < pcx::kPlanes; ++plane)
      for (int byte = 0; byte < p.bytes_per_line; ++byte)
        p.lines.push_back(vga.plane_byte(plane, ScreenOffset(y, byte)));
  for (int c = 0; c < 16; ++c) p.palette[c] = vga.rgb_of_color(c);
  return pcx::Encode(p);
}

bool SaveFile(const std::string& path, const std::vector<uint8_t>& file, std::string& error) {
  if (file.size() > kMaxFileBytes) {
    error = "the picture takes " + std::to_string(file.size()) + " bytes, more than the " +
            std::to_string(kMaxFileBytes) + " the installer reads";
    return false;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out.flush()) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    if (out.is_open()) std::remove(path.c_str());  // no half-written picture
    return false;
  }
  return true;
}

bool WriteFile(const std::string& path, const std::string& font_path, std::string& error) {
  return Render(font_path, error) && SaveFile(path, EncodeScreen(), error);
}

}  // namespace backdrop
