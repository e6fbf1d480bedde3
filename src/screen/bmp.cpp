// BMP: the backdrop picture loader. Reads a 16-colour PCX file (4 planes of 1 bit, run-length encoded)
// into memory and writes it straight into the planar video memory, one plane line at a time.
#include "screen/bmp.h"

#include <algorithm>
#include <cstdint>

#include "maus/maus.h"
#include "platform/alloc.h"
#include "platform/dos.h"
#include "platform/io.h"
#include "platform/vga.h"

namespace {

constexpr uint16_t kVideoSegment = 0xA000;
constexpr int32_t kVideoBytes = 0x10000;  // one plane; no offset outside it is ever written
constexpr uint16_t kSequencerIndex = 0x3C4, kSequencerData = 0x3C5, kGraphicsIndex = 0x3CE;
constexpr uint32_t kMinimumFree = 2048;
constexpr uint32_t kLargestRead = 65535;
constexpr uint8_t kRunMark = 0xC0, kRunCount = 0x3F;

// The PCX header: 128 bytes, of which the loader looks at these.
constexpr int32_t kHeaderBytes = 128;
constexpr int kManufacturer = 0, kBitsPerPixel = 3, kXmin = 4, kXmax = 8, kBytesPerLine = 66;
constexpr uint8_t kPcxMark = 0x0A;

uint16_t Word(const uint8_t* header, int at) {
  return static_cast<uint16_t>(header[at] | header[at + 1] << 8);
}

// The video offsets of one plane line and the mask of the picture's pixels in its last byte.
struct PlaneLine {
  int32_t start;
  int32_t end;  // the last byte
  uint8_t mask;
};

bool InVideo(int32_t offset) {
  return offset >= 0 && offset < kVideoBytes;
}

// Stores `value` into `count` bytes from `offset` on, as far as they lie in video memory.
void Fill(int32_t offset, int32_t count, uint8_t value) {
  const int32_t from = std::max(offset, int32_t{0}), to = std::min(offset + count, kVideoBytes);
  for (int32_t o = from; o < to; ++o) pc::pokeb(kVideoSegment, static_cast<uint16_t>(o), value);
}

// Puts the pixels of `mask` from `value` into the byte at `offset`; the others keep the screen's.
void Merge(int32_t offset, uint8_t value, uint8_t mask) {
  if (!InVideo(offset)) return;
  const auto o = static_cast<uint16_t>(offset);
  const uint8_t screen = pc::peekb(kVideoSegment, o);
  pc::pokeb(kVideoSegment, o, static_cast<uint8_t>((screen & ~mask) | (value & mask)));
}

// Decodes one plane line from data[pos] on into video memory and returns where its data ends. Data that
// ends inside the line stops it there; a run that crosses the line's end is cut off at it.
uint32_t DecodePlaneLine(const uint8_t* data, uint32_t pos, uint32_t size, const PlaneLine& line) {
  int32_t at = line.start;
  while (pos < size) {
    uint8_t value = data[pos++];
    int32_t count = 1;
    if (value >= kRunMark) {
      if (pos == size) break;
      count = value & kRunCount;
      value = data[pos++];
    }
    if (at + count - 1 < line.end) {
      Fill(at, count, value);
      at += count;
      continue;
    }
    Fill(at, line.end - at, value);
    Merge(line.end, value, line.mask);
    break;
  }
  return pos;
}

// Plane lines in the file's order: planes 0 to 3 of each scan line, until the data or video memory ends.
// Offsets are 32-bit and whatever falls outside the planes is left out, where the original's 16-bit
// offsets wrapped round to the planes' other end.
void WritePicture(const uint8_t* data, uint32_t size, int32_t start, uint16_t bytes_per_line, uint8_t mask) {
  if (bytes_per_line == 0) return;
  PlaneLine line = {start, start + bytes_per_line - 1, mask};
  uint32_t pos = 0;
  for (uint8_t plane = 0; pos < size && line.start < kVideoBytes;) {
    pc::outportb(kSequencerData, static_cast<uint8_t>(1 << plane));
    pc::outport(kGraphicsIndex, static_cast<uint16_t>(plane << 8 | pc::Vga::kGcReadMapSelect));
    pos = DecodePlaneLine(data, pos, size, line);
    if (++plane == 4) {
      plane = 0;
      line.start += pc::kBytesPerRow;
      line.end += pc::kBytesPerRow;
    }
  }
}

// Moves *x to a byte boundary, and left far enough for a picture `w` + 1 pixels wide to end on the
// screen; returns the mask of the picture's pixels in the last byte of a line. The arithmetic is the
// original's 16-bit arithmetic.
uint8_t PlacePicture(int16_t* x, int16_t w) {
  auto left = static_cast<int16_t>(*x & ~7);
  auto right = static_cast<int16_t>(left + w);
  if (right > pc::kScreenWidth - 1) {
    left = static_cast<int16_t>((left - (right - (pc::kScreenWidth - 1))) & ~7);
    right = static_cast<int16_t>(left + w);
  }
  *x = left;
  const int n = (right + 1) & 7;
  return n == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - n));
}

// Reads what follows the header into the buffer from its start, in reads of at most 65,535 bytes, until
// the file ends or the buffer is full. Returns the number of bytes read, or -1.
int32_t ReadData(int handle, uint8_t* buffer, uint32_t size) {
  uint32_t total = 0;
  while (total < size) {
    const uint32_t chunk = std::min(size - total, kLargestRead);
    const int got = pc::read(handle, buffer + total, chunk);
    if (got < 0) return -1;
    total += static_cast<uint32_t>(got);
    if (static_cast<uint32_t>(got) < chunk) break;
  }
  return static_cast<int32_t>(total);
}

int16_t DrawFromBuffer(int handle, uint8_t* buffer, uint32_t size, int16_t* x, int16_t y) {
  pc::outportb(kSequencerIndex, pc::Vga::kSeqMapMask);
  if (pc::read(handle, buffer, kHeaderBytes) < 0) return -1;
  if (buffer[kManufacturer] != kPcxMark || buffer[kBitsPerPixel] != 1) return -2;
  const auto w = static_cast<int16_t>(Word(buffer, kXmax) - Word(buffer, kXmin));
  const uint16_t bytes_per_line = Word(buffer, kBytesPerLine);
  const uint8_t mask = PlacePicture(x, w);
  const int32_t total = ReadData(handle, buffer, size);
  if (total < 0) return -1;
  WritePicture(buffer, static_cast<uint32_t>(total), int32_t{y} * pc::kBytesPerRow + *x / 8, bytes_per_line,
               mask);
  return 0;
}

// The buffer holds the whole file, or as much of it as free memory allows. The original addressed it
// with 16-bit offsets and so took files up to 65,535 bytes; here any length is read and drawn.
int16_t DrawFromFile(int handle, int16_t* x, int16_t y) {
  const uint32_t free = pc::farcoreleft();
  if (free < kMinimumFree) return -3;
  const int32_t length = pc::filelength(handle);
  if (length < kHeaderBytes) return -2;  // the original read a whole header from any file
  const uint32_t size = std::min(static_cast<uint32_t>(length), free);
  auto* buffer = static_cast<uint8_t*>(pc::farmalloc(size));
  if (buffer == nullptr) return -3;
  const int16_t result = DrawFromBuffer(handle, buffer, size, x, y);
  pc::farfree(buffer);
  return result;
}

}  // namespace

int16_t PCX_Window(int16_t* x, int16_t* y, const char* path) {
  ShowMouse(0);
  int16_t result = -3;
  const int handle = pc::open(path, pc::O_RDONLY | pc::O_BINARY);
  if (handle >= 0) {
    result = DrawFromFile(handle, x, *y);
    pc::close(handle);
  }
  ShowMouse(1);
  return result;
}
