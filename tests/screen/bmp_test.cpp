#include "screen/bmp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "install/install.h"
#include "maus/maus.h"
#include "platform/alloc.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "support/dos_fixture.h"
#include "support/screen.h"

namespace {

using testing_support::Filled;
using testing_support::Pixel;

constexpr int kPlaneBytes = 0x10000;
constexpr int kLastRow = 818;  // the last whole row of video memory
using Planes = std::array<std::vector<uint8_t>, 4>;

// A picture as a PCX file holds it: for each scan line the B bytes of planes 0 to 3, padding included.
struct Picture {
  int width = 0;  // the header's width, Xmax - Xmin + 1
  int bytes_per_line = 0;
  int rows = 0;
  std::vector<uint8_t> data;  // rows x 4 x B

  uint8_t byte(int row, int plane, int j) const { return data[(row * 4 + plane) * bytes_per_line + j]; }
  int color(int px, int row) const {
    int c = 0;
    for (int p = 0; p < 4; ++p) c |= (byte(row, p, px / 8) >> (7 - px % 8) & 1) << p;
    return c;
  }
};

// Random plane bytes below `limit`; B defaults to the bytes the width needs.
Picture RandomPicture(int width, int rows, uint32_t seed, int bytes_per_line = 0, int limit = 0x100) {
  Picture p{width, bytes_per_line ? bytes_per_line : (width + 7) / 8, rows, {}};
  std::mt19937 rng(seed);
  p.data.resize(static_cast<size_t>(rows) * 4 * p.bytes_per_line);
  for (auto& b : p.data) b = static_cast<uint8_t>(rng() % limit);
  return p;
}

// Every plane line one byte value, different per line: long runs.
Picture StripedPicture(int width, int rows) {
  Picture p{width, (width + 7) / 8, rows, {}};
  for (int line = 0; line < rows * 4; ++line)
    p.data.insert(p.data.end(), p.bytes_per_line, static_cast<uint8_t>(line * 37 + 11));
  return p;
}

struct PcxOptions {
  uint8_t manufacturer = 0x0A;
  uint8_t bits_per_pixel = 1;
  int xmin = 0;
  int xmax = -1;                 // -1: xmin + width - 1
  int bytes_per_line = -1;       // -1: the picture's
  bool runs = true;              // false: every byte on its own (a literal, or a run of 1 from 0xC0 up)
  bool run_at_line_end = false;  // each plane line ends with a run of its own
  int overrun = 0;               // ... which claims this many bytes more than the line has left
  bool empty_runs = false;       // each plane line starts with a run of count 0
};

void Put16(std::string& s, int at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

std::string Header(const Picture& pic, const PcxOptions& o) {
  std::string h(128, '\0');
  h[0] = static_cast<char>(o.manufacturer);
  h[1] = 5;
  h[2] = 1;
  h[3] = static_cast<char>(o.bits_per_pixel);
  Put16(h, 4, o.xmin);
  Put16(h, 8, o.xmax >= 0 ? o.xmax : o.xmin + pic.width - 1);
  Put16(h, 10, pic.rows - 1);
  Put16(h, 12, 96);
  Put16(h, 14, 96);
  h[65] = 4;
  Put16(h, 66, o.bytes_per_line >= 0 ? o.bytes_per_line : pic.bytes_per_line);
  Put16(h, 68, 1);
  return h;
}

void PutRun(std::string& out, int count, uint8_t value) {
  out += static_cast<char>(0xC0 | count);
  out += static_cast<char>(value);
}

void EncodeBytes(std::string& out, const uint8_t* line, int n, bool runs) {
  for (int i = 0; i < n;) {
    int j = i + 1;
    while (runs && j < n && line[j] == line[i] && j - i < 63) ++j;
    if (j - i > 1 || line[i] >= 0xC0)
      PutRun(out, j - i, line[i]);
    else
      out += static_cast<char>(line[i]);
    i = j;
  }
}

// The PCX file of `pic`. `line_ends` receives the data offset (after the header) where each plane
// line's data ends.
std::string EncodePcx(const Picture& pic, const PcxOptions& o = {},
                      std::vector<size_t>* line_ends = nullptr) {
  std::string data;
  const int b = pic.bytes_per_line;
  for (int line = 0; line < pic.rows * 4; ++line) {
    const uint8_t* bytes = &pic.data[static_cast<size_t>(line) * b];
    if (o.empty_runs) PutRun(data, 0, 0x5A);
    if (o.run_at_line_end) {
      EncodeBytes(data, bytes, b - 1, o.runs);
      PutRun(data, 1 + o.overrun, bytes[b - 1]);
    } else {
      EncodeBytes(data, bytes, b, o.runs);
    }
    if (line_ends) line_ends->push_back(data.size());
  }
  return Header(pic, o) + data;
}

Planes ReadPlanes() {
  Planes planes;
  for (int p = 0; p < 4; ++p) {
    planes[p].resize(kPlaneBytes);
    for (int off = 0; off < kPlaneBytes; ++off)
      planes[p][off] = pc::machine().vga.plane_byte(p, static_cast<uint16_t>(off));
  }
  return planes;
}

// Video memory after drawing the first `drawn` bytes (in the file's order) of `pic` at (x, y) over
// `before`: the byte for pixel (px, py) lies at py * 80 + px / 8, and the last byte of each plane line
// takes only the pixels that the picture's width puts into it.
Planes Expected(Planes planes, const Picture& pic, int x, int y, long drawn = -1) {
  const int b = pic.bytes_per_line;
  int n = ((x + pic.width) % 8 + 8) % 8;
  if (n == 0) n = 8;
  const uint8_t mask = static_cast<uint8_t>(0xFF00 >> n);
  for (long i = 0; i < static_cast<long>(pic.data.size()) && (drawn < 0 || i < drawn); ++i) {
    const int line = static_cast<int>(i / b), j = static_cast<int>(i % b);
    const int row = line / 4, plane = line % 4;
    const long off = static_cast<long>(y + row) * 80 + x / 8 + j;
    if (off < 0 || off >= kPlaneBytes) continue;
    uint8_t& target = planes[plane][off];
    const uint8_t v = pic.byte(row, plane, j);
    target = j < b - 1 ? v : static_cast<uint8_t>((target & ~mask) | (v & mask));
  }
  return planes;
}

void ExpectPlanes(const Planes& expected) {
  const Planes actual = ReadPlanes();
  int wrong = 0;
  for (int p = 0; p < 4; ++p) {
    for (int off = 0; off < kPlaneBytes; ++off) {
      if (actual[p][off] == expected[p][off]) continue;
      if (wrong++ == 0)
        ADD_FAILURE() << "plane " << p << " offset " << off << " (row " << off / 80 << ", byte " << off % 80
                      << "): " << int{actual[p][off]} << " instead of " << int{expected[p][off]};
    }
  }
  EXPECT_EQ(wrong, 0) << "bytes that differ";
}

class PcxWindowTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    ResetProgram();
    int16_t driver = pc::DETECT, mode = 0;
    pc::initgraph(&driver, &mode, "");
    drive_ = Mount('C');
    globalmaus = InitMouse() != 0 ? 1 : 0;
    MouseArt(maus_pfeil);
    ShowMouse(1);
    // A random screen, save area included, so that every byte left alone can be told apart.
    std::mt19937 rng(7);
    for (int p = 0; p < 4; ++p)
      for (int off = 0; off < kPlaneBytes; ++off)
        pc::machine().vga.set_plane_byte(p, static_cast<uint16_t>(off), static_cast<uint8_t>(rng()));
    before_ = ReadPlanes();
  }
  void TearDown() override {
    EXPECT_TRUE(pc::machine().trace.unsupported.empty());
    EXPECT_EQ(pc::machine().mouse.overdraw, 0u);
    DosTest::TearDown();
  }

  // Draws `file` at (x, y), or a missing file when `file` is null; x_ receives the placed x.
  int16_t Load(const std::string* file, int16_t x, int16_t y) {
    if (file) WriteHost(drive_ / "ZIDE.RES", *file);
    x_ = x;
    const int visibility = pc::machine().mouse.visibility;
    const int16_t result = PCX_Window(&x_, &y, file ? "C:\\ZIDE.RES" : "C:\\NONE.RES");
    EXPECT_EQ(pc::machine().mouse.visibility, visibility);
    return result;
  }
  int16_t Load(const std::string& file, int16_t x, int16_t y) { return Load(&file, x, y); }

  void RestoreScreen() {
    for (int p = 0; p < 4; ++p)
      for (int off = 0; off < kPlaneBytes; ++off)
        pc::machine().vga.set_plane_byte(p, static_cast<uint16_t>(off), before_[p][off]);
  }

  // Every pixel of the picture's rectangle shows the picture; pixels right of its edge within the last
  // byte of a line keep the screen.
  void ExpectPicture(const Picture& pic, int x, int y, int rows) {
    for (int row = 0; row < rows; ++row) {
      for (int px = 0; px < (pic.width + 7) / 8 * 8; ++px) {
        const int sx = x + px, sy = y + row;
        const int want = px < pic.width ? pic.color(px, row) : BeforePixel(sx, sy);
        if (Pixel(sx, sy) == want) continue;
        ADD_FAILURE() << "pixel (" << sx << ", " << sy << ") is " << Pixel(sx, sy) << ", not " << want;
        return;
      }
    }
  }
  int BeforePixel(int x, int y) const {
    const int off = y * 80 + x / 8, bit = 7 - x % 8;
    int c = 0;
    for (int p = 0; p < 4; ++p) c |= (before_[p][off] >> bit & 1) << p;
    return c;
  }

  std::filesystem::path drive_;
  Planes before_;
  int16_t x_ = 0;
};

TEST_F(PcxWindowTest, PlacesThePictureOnAByteBoundaryInsideTheScreen) {
  pc::machine().mouse.move_to(20, 30);  // the pointer over the picture
  const struct {
    const char* name;
    int width, bytes_per_line, rows;
    int16_t x, y;
    int16_t placed_x;
  } cases[] = {
      {"x rounded down to a byte", 100, 0, 9, 13, 20, 8},
      {"640 wide moved to 0", 640, 0, 6, 8, 3, 0},
      {"640 wide at 0: every byte replaced", 640, 0, 6, 0, 40, 0},
      {"width not a multiple of 8", 13, 0, 7, 8, 100, 8},
      {"moved left to end on the screen", 100, 0, 5, 600, 200, 536},
      {"save area below the screen", 53, 0, 4, 64, 700, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture pic = RandomPicture(c.width, c.rows, static_cast<uint32_t>(c.x * 7 + c.width));
    EXPECT_EQ(Load(EncodePcx(pic), c.x, c.y), 0);
    EXPECT_EQ(x_, c.placed_x);
    ExpectPlanes(Expected(before_, pic, c.placed_x, c.y));
    ExpectPicture(pic, c.placed_x, c.y, c.rows);
    EXPECT_TRUE(pc::machine().mouse.visible());
    // Planes 0 to 3 were written in turn; the registers stay as the last plane line set them.
    const pc::Vga& vga = pc::machine().vga;
    EXPECT_EQ(vga.seq_register(pc::Vga::kSeqMapMask), 0x08);
    EXPECT_EQ(vga.gc_register(pc::Vga::kGcReadMapSelect), 3);
    EXPECT_EQ(vga.in_port(0x3C4), pc::Vga::kSeqMapMask);
    EXPECT_EQ(vga.in_port(0x3CE), pc::Vga::kGcReadMapSelect);
    RestoreScreen();
  }
}

TEST_F(PcxWindowTest, ExtraBytesPerLineAreDrawnAndOnlyTheLastIsMerged) {
  // 13 pixels need 2 bytes; with 4 the padding pixels up to the last byte show, and the last byte takes
  // the pixels that 13 leaves in a byte (5).
  const Picture pic = RandomPicture(13, 5, 3, 4);
  EXPECT_EQ(Load(EncodePcx(pic), 16, 50), 0);
  ExpectPlanes(Expected(before_, pic, 16, 50));
  EXPECT_EQ(Pixel(16 + 23, 50), pic.color(23, 0));
  EXPECT_EQ(Pixel(16 + 28, 50), pic.color(28, 0));
  EXPECT_EQ(Pixel(16 + 29, 50), BeforePixel(16 + 29, 50));
}

TEST_F(PcxWindowTest, EveryEncodingOfTheSamePictureDrawsTheSame) {
  PcxOptions literal;
  literal.runs = false;
  PcxOptions end_run;
  end_run.run_at_line_end = true;
  PcxOptions overrun = end_run;
  overrun.overrun = 9;
  PcxOptions longest_overrun = end_run;
  longest_overrun.overrun = 62;
  PcxOptions empty_runs;
  empty_runs.empty_runs = true;
  const struct {
    const char* name;
    PcxOptions options;
  } encodings[] = {
      {"runs", {}},
      {"every byte on its own", literal},
      {"a run at each line end", end_run},
      {"runs across each line end, cut off", overrun},
      {"a run of 63 across each line end", longest_overrun},
      {"runs of count 0", empty_runs},
  };
  const Picture pictures[] = {RandomPicture(37, 6, 11, 0, 4), StripedPicture(37, 6),
                              RandomPicture(37, 6, 12)};
  for (const auto& e : encodings) {
    for (const Picture& pic : pictures) {
      SCOPED_TRACE(e.name);
      EXPECT_EQ(Load(EncodePcx(pic, e.options), 16, 60), 0);
      ExpectPlanes(Expected(before_, pic, 16, 60));
    }
  }
}

TEST_F(PcxWindowTest, DrawsAsFarAsTheDataGoes) {
  // Bytes below 0xC0 written one by one: each data byte is one video byte.
  const Picture pic = RandomPicture(80, 10, 5, 0, 0xC0);
  PcxOptions literal;
  literal.runs = false;
  std::vector<size_t> ends;
  const std::string file = EncodePcx(pic, literal, &ends);
  const struct {
    const char* name;
    size_t data_bytes;
    int map_mask, read_map;
  } cases[] = {
      {"no data", 0, 0x0F, 0},  // no plane line started: the registers stay as the graphics left them
      {"one scan line", ends[3], 0x08, 3},
      {"4 scan lines", ends[15], 0x08, 3},
      {"ending inside a plane line", ends[9] + 5, 0x04, 2},
      {"ending one byte before a plane line's end", ends[5] - 1, 0x02, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(file.substr(0, 128 + c.data_bytes), 0, 30), 0);
    ExpectPlanes(Expected(before_, pic, 0, 30, static_cast<long>(c.data_bytes)));
    EXPECT_EQ(pc::machine().vga.seq_register(pc::Vga::kSeqMapMask), c.map_mask);
    EXPECT_EQ(pc::machine().vga.gc_register(pc::Vga::kGcReadMapSelect), c.read_map);
    RestoreScreen();
  }
}

TEST_F(PcxWindowTest, ARunCutOffByTheEndOfTheDataDrawsNothing) {
  const Picture pic = StripedPicture(64, 1);  // each plane line one run of 8
  std::string file = EncodePcx(pic);
  file.resize(128 + 2 + 1);  // plane 0, then the run mark of plane 1 without its value
  EXPECT_EQ(Load(file, 0, 0), 0);
  ExpectPlanes(Expected(before_, pic, 0, 0, 8));
}

TEST_F(PcxWindowTest, AFileLargerThan64KiBIsDrawnWhole) {
  const Picture pic = RandomPicture(640, 480, 21);
  const std::string file = EncodePcx(pic);
  ASSERT_GT(file.size(), 65535u);
  EXPECT_EQ(Load(file, 0, 0), 0);
  ExpectPlanes(Expected(before_, pic, 0, 0));
}

TEST_F(PcxWindowTest, AFileLargerThanFreeMemoryIsDrawnAsFarAsItWasRead) {
  const Picture pic = RandomPicture(640, 60, 22, 0, 0xC0);
  PcxOptions literal;
  literal.runs = false;
  const std::string file = EncodePcx(pic, literal);
  // The buffer takes all free memory, 9,600 bytes: the file's first 9,600 bytes after the header.
  void* taken = pc::farmalloc(pc::farcoreleft() - 9600);
  ASSERT_NE(taken, nullptr);
  ASSERT_EQ(pc::farcoreleft(), 9600u);
  EXPECT_EQ(Load(file, 0, 0), 0);
  ExpectPlanes(Expected(before_, pic, 0, 0, 9600));
  pc::farfree(taken);
}

TEST_F(PcxWindowTest, APictureTallerThanVideoMemoryStopsAtItsEnd) {
  const Picture pic = StripedPicture(640, 830);
  EXPECT_EQ(Load(EncodePcx(pic), 0, 10), 0);
  ExpectPlanes(Expected(before_, pic, 0, 10));
  // The last row drawn is cut at the end of the planes and nothing wraps round to their start.
  const int last = kLastRow + 1 - 10;
  EXPECT_EQ(pc::machine().vga.plane_byte(2, 0xFFFF), pic.byte(last, 2, 15));
}

TEST_F(PcxWindowTest, HeaderValuesOutOfRangeTouchNothingOutsideVideoMemory) {
  const Picture small = RandomPicture(80, 4, 31);
  PcxOptions no_bytes;
  no_bytes.bytes_per_line = 0;
  PcxOptions reversed;
  reversed.xmin = 100;
  reversed.xmax = 50;
  const struct {
    const char* name;
    std::string file;
    int16_t x, y;
    int16_t placed_x;
    Planes expected;
  } cases[] = {
      {"0 bytes per line draws nothing", EncodePcx(small, no_bytes), 0, 10, 0, before_},
      {"a huge y draws nothing", EncodePcx(small), 0, 32767, 0, before_},
      {"a negative y draws the rows that fall on the screen", EncodePcx(small), 0, -2, 0,
       Expected(before_, small, 0, -2)},
      {"a negative x starts in the row above, cut at video memory's start", EncodePcx(small), -13, 0, -16,
       Expected(before_, small, -16, 0)},
      {"Xmin above Xmax is not moved", EncodePcx(small, reversed), 16, 5, 16,
       Expected(before_, {-49, 10, 4, small.data}, 16, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.file, c.x, c.y), 0);
    EXPECT_EQ(x_, c.placed_x);
    ExpectPlanes(c.expected);
    RestoreScreen();
  }
}

TEST_F(PcxWindowTest, HugeBytesPerLineStopsAtTheEndOfVideoMemory) {
  // Plane lines of 65,535 bytes from row 800: 1,041 runs of 63 reach plane 0's line end, far beyond
  // video memory; the last of them is cut off there, and plane 1's line begins with the next run.
  Picture header_only{640, 0xFFFF, 1, {}};
  std::string file = Header(header_only, {});
  for (int i = 0; i < 1041; ++i) PutRun(file, 63, 0x3C);
  for (int i = 0; i < 10; ++i) PutRun(file, 63, 0x5A);
  for (int i = 0; i < 30; ++i) PutRun(file, 63, 0xA5);
  EXPECT_EQ(Load(file, 0, 800), 0);
  Planes expected = before_;
  for (int off = 800 * 80; off < kPlaneBytes; ++off) {
    expected[0][off] = 0x3C;
    expected[1][off] = off < 800 * 80 + 630 ? 0x5A : 0xA5;
  }
  ExpectPlanes(expected);
  EXPECT_EQ(pc::machine().vga.seq_register(pc::Vga::kSeqMapMask), 0x02);
}

TEST_F(PcxWindowTest, FailuresLeaveScreenAndXAloneAndThePointerAsItWas) {
  const std::string good = EncodePcx(RandomPicture(40, 3, 41));
  std::string bad_mark = good, bad_bits = good;
  bad_mark[0] = 0x0B;
  bad_bits[3] = 2;
  const std::string short_file = good.substr(0, 127), empty;
  const struct {
    const char* name;
    const std::string* file;  // null: no such file
    int16_t result;
  } cases[] = {
      {"first byte not 0x0A", &bad_mark, -2},
      {"not 1 bit per pixel", &bad_bits, -2},
      {"shorter than the header", &short_file, -2},
      {"empty file", &empty, -2},
      {"missing file", nullptr, -3},
  };
  for (const bool shown : {true, false}) {
    ShowMouse(shown ? 1 : 0);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (shown ? ", pointer shown" : ", pointer hidden"));
      EXPECT_EQ(Load(c.file, 13, 20), c.result);
      EXPECT_EQ(pc::machine().mouse.visible(), shown);
      EXPECT_EQ(x_, 13);
      ExpectPlanes(before_);
    }
  }
}

TEST_F(PcxWindowTest, ReadErrorAndTooLittleMemory) {
  const std::string file = EncodePcx(RandomPicture(40, 3, 42));
  pc::machine().dos.faults.reads = 1;  // the header's read fails; without a handler DOS fails it
  EXPECT_EQ(Load(file, 13, 20), -1);
  EXPECT_EQ(x_, 13);
  ExpectPlanes(before_);

  void* taken = pc::farmalloc(pc::farcoreleft() - 2032);
  ASSERT_EQ(pc::farcoreleft(), 2032u);
  EXPECT_EQ(Load(file, 13, 20), -3);
  EXPECT_EQ(x_, 13);
  ExpectPlanes(before_);
  pc::farfree(taken);

  taken = pc::farmalloc(pc::farcoreleft() - 2048);  // 2,048 bytes are enough
  ASSERT_EQ(pc::farcoreleft(), 2048u);
  EXPECT_EQ(Load(file, 13, 20), 0);
  EXPECT_EQ(x_, 8);
  pc::farfree(taken);
}

TEST_F(PcxWindowTest, GraphicsDrawCorrectlyAfterwards) {
  std::string file = EncodePcx(RandomPicture(640, 3, 51));
  file.resize(file.size() - 30);  // ends in plane 3's line with the map mask on plane 3 alone
  EXPECT_EQ(Load(file, 0, 0), 0);
  pc::setfillstyle(pc::SOLID_FILL, 5);
  pc::bar(100, 100, 300, 150);
  EXPECT_TRUE(Filled(100, 100, 300, 150, 5));
  EXPECT_EQ(Pixel(99, 100), BeforePixel(99, 100));
  EXPECT_EQ(Pixel(301, 150), BeforePixel(301, 150));
  pc::setcolor(10);
  pc::line(0, 400, 639, 400);
  EXPECT_TRUE(Filled(0, 400, 639, 400, 10));
}

}  // namespace
