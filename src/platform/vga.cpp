// VGA adapter: planes, sequencer map mask, graphics controller, latches, attribute palette and DAC.
#include "platform/vga.h"

#include <cstdio>

namespace pc {
namespace {

// Data rotate register bits 3-4: how the CPU byte combines with the latch.
uint8_t apply_function(int function, uint8_t value, uint8_t latch) {
  switch (function & 3) {
    case 1:
      return value & latch;
    case 2:
      return value | latch;
    case 3:
      return value ^ latch;
    default:
      return value;
  }
}

uint8_t rotate_right(uint8_t v, int n) {
  n &= 7;
  return n == 0 ? v : static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}

// Colour register value v of the EGA-compatible range: rgbRGB, two bits per primary.
DacColor ega_color(uint8_t v) {
  auto level = [v](int hi, int lo) {
    return static_cast<uint8_t>(((v >> hi) & 1) * 42 + ((v >> lo) & 1) * 21);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

std::string hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

// Mode register: bits 0-1 the write mode; the model has read mode 0 only, no odd/even or shift modes.
constexpr uint8_t kWriteModeBits = 0x03;
constexpr int kUnmodelledWriteMode = 3;

constexpr std::array<uint8_t, 16> kDefaultPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace

Vga::Vga() {
  set_mode_16_colour();
}

void Vga::set_mode_16_colour() {
  for (auto& p : planes_) p.fill(0);
  latch_.fill(0);
  seq_.fill(0);
  gc_.fill(0);
  seq_[kSeqMapMask] = 0x0F;
  gc_[kGcBitMask] = 0xFF;
  attr_palette_ = kDefaultPalette;
  for (int i = 0; i < 256; ++i) dac_[i] = ega_color(static_cast<uint8_t>(i & 0x3F));
  ++changes_;
}

// The registers the model carries out: the sequencer's map mask, and the graphics controller's set/reset,
// enable set/reset, data rotate, read map select, mode (write modes 0-2, read mode 0) and bit mask.
void Vga::check_register(uint16_t port, uint8_t index, uint8_t value) const {
  if (port == 0x3C5) {
    if (index != kSeqMapMask) unsupported("VGA sequencer register " + hex(index));
    return;
  }
  switch (index) {
    case kGcSetReset:
    case kGcEnableSetReset:
    case kGcDataRotate:
    case kGcReadMapSelect:
    case kGcBitMask:
      return;
    case kGcMode:
      if ((value & ~kWriteModeBits) != 0 || (value & kWriteModeBits) == kUnmodelledWriteMode)
        unsupported("VGA mode register value " + hex(value));
      return;
    default:
      unsupported("VGA graphics controller register " + hex(index));
  }
}

void Vga::out_port(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C4:
      seq_index_ = value & 7;
      break;
    case 0x3C5:
      check_register(port, seq_index_, value);
      seq_[seq_index_] = value;
      break;
    case 0x3CE:
      gc_index_ = value & 15;
      break;
    case 0x3CF:
      check_register(port, gc_index_, value);
      gc_[gc_index_] = value;
      break;
    default:
      unsupported("output to port " + hex(port));
      break;
  }
}

uint8_t Vga::in_port(uint16_t port) const {
  switch (port) {
    case 0x3C4:
      return seq_index_;
    case 0x3C5:
      return seq_[seq_index_];
    case 0x3CE:
      return gc_index_;
    case 0x3CF:
      return gc_[gc_index_];
    default:
      unsupported("input from port " + hex(port));
      return 0xFF;
  }
}

uint8_t Vga::read(uint16_t offset) {
  for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][offset];
  return latch_[gc_[kGcReadMapSelect] & 3];
}

void Vga::write(uint16_t offset, uint8_t value) {
  const uint8_t map_mask = seq_[kSeqMapMask];
  const int mode = gc_[kGcMode] & 3;
  const int function = gc_[kGcDataRotate] >> 3;
  const uint8_t bit_mask = gc_[kGcBitMask];
  const uint8_t rotated = rotate_right(value, gc_[kGcDataRotate] & 7);
  for (int p = 0; p < 4; ++p) {
    if (!(map_mask & (1 << p))) continue;
    uint8_t result;
    switch (mode) {
      case 1:  // write mode 1: the latches are stored unchanged
        result = latch_[p];
        break;
      case 2: {  // write mode 2: bit p of the CPU byte spreads over the byte
        const uint8_t v = (value >> p) & 1 ? 0xFF : 0x00;
        result = (apply_function(function, v, latch_[p]) & bit_mask) | (latch_[p] & ~bit_mask);
        break;
      }
      default: {  // write mode 0: rotated byte or set/reset, logical function, bit mask
        uint8_t v = rotated;
        if (gc_[kGcEnableSetReset] & (1 << p)) v = (gc_[kGcSetReset] >> p) & 1 ? 0xFF : 0x00;
        result = (apply_function(function, v, latch_[p]) & bit_mask) | (latch_[p] & ~bit_mask);
        break;
      }
    }
    planes_[p][offset] = result;
  }
  ++changes_;
  if (on_write && map_mask & 0x0F) on_write(offset);
}

uint8_t Vga::pixel(int x, int y) const {
  const uint32_t off = static_cast<uint32_t>(y) * kBytesPerRow + static_cast<uint32_t>(x) / 8;
  if (x < 0 || x >= kScreenWidth || y < 0 || off >= kPlaneSize) return 0;
  const int bit = 7 - (x & 7);
  uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c |= ((planes_[p][off] >> bit) & 1) << p;
  return c;
}

void Vga::set_dac(int index, DacColor c) {
  ++changes_;
  dac_[index & 0xFF] = {static_cast<uint8_t>(c.r & 0x3F), static_cast<uint8_t>(c.g & 0x3F),
                        static_cast<uint8_t>(c.b & 0x3F)};
}

uint32_t Vga::rgb_of_color(int color) const {
  const DacColor c = dac_[attr_palette_[color & 15]];
  auto scale = [](uint8_t v) { return static_cast<uint32_t>((v * 255 + 31) / 63); };
  return scale(c.r) << 16 | scale(c.g) << 8 | scale(c.b);
}

}  // namespace pc
