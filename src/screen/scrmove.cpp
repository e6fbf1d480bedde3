// SCRMOVE: moves a block of the screen up or down inside video memory, all four planes with each byte
// copy: in write mode 1 a read loads the four planes' bytes into the latches and a write stores them.
#include "screen/scrmove.h"

#include <cstdint>

#include "platform/dos.h"
#include "platform/vga.h"

namespace {

constexpr uint16_t kVideoSegment = 0xA000;
constexpr uint16_t kGraphicsIndex = 0x3CE;
// Register index in the low byte, value in the high byte.
constexpr uint16_t kWriteModeLatches = 1 << 8 | pc::Vga::kGcMode;
constexpr uint16_t kReadPlane0 = 0 << 8 | pc::Vga::kGcReadMapSelect;

// Copies byte columns c1..c2 of `row` to `row` + dy. Offsets wrap at 64 KiB like the original's.
void CopyRow(int row, uint16_t c1, uint16_t c2, int dy) {
  const auto from = static_cast<uint16_t>(row * pc::kBytesPerRow);
  const auto to = static_cast<uint16_t>((row + dy) * pc::kBytesPerRow);
  for (uint32_t c = c1; c <= c2; ++c) {
    pc::peekb(kVideoSegment, static_cast<uint16_t>(from + c));
    pc::pokeb(kVideoSegment, static_cast<uint16_t>(to + c), 0);
  }
}

}  // namespace

void ScrScl(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dy) {
  pc::outport(kGraphicsIndex, kWriteModeLatches);
  pc::outport(kGraphicsIndex, kReadPlane0);
  const auto c1 = static_cast<uint16_t>(static_cast<uint16_t>(x1) / 8);
  const auto c2 = static_cast<uint16_t>(static_cast<uint16_t>(x2) / 8);
  // Rows are copied from the end the block moves towards, so an overlapping move copies each row before
  // it is overwritten.
  if (dy > 0) {
    for (int row = y2; row >= y1; --row) CopyRow(row, c1, c2, dy);
  } else {
    for (int row = y1; row <= y2; ++row) CopyRow(row, c1, c2, dy);
  }
}
