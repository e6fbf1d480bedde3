// VGA adapter in its planar 16-colour modes: four 64 KiB bit planes behind the window at segment 0xA000,
// the sequencer's map mask (ports 0x3C4/0x3C5), the graphics controller (ports 0x3CE/0x3CF: set/reset,
// enable set/reset, data rotate and logical function, read map select, mode register, bit mask), the four
// latches, the attribute controller's 16 palette registers and the 256-entry DAC.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace pc {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kBytesPerRow = 80;
inline constexpr uint32_t kPlaneSize = 0x10000;

struct DacColor {
  uint8_t r = 0, g = 0, b = 0;  // 6-bit components, 0 to 63
};

class Vga {
 public:
  Vga();

  // Port access as the CPU sees it (only the sequencer and graphics controller ports do anything).
  void out_port(uint16_t port, uint8_t value);
  uint8_t in_port(uint16_t port) const;

  // CPU read and write of one byte of the 0xA000 window: the read loads the latches, the write goes
  // through the current write mode, map mask and bit mask.
  uint8_t read(uint16_t offset);
  void write(uint16_t offset, uint8_t value);

  // Direct plane access for the hosts and tests; no side effects.
  uint8_t plane_byte(int plane, uint16_t offset) const { return planes_[plane][offset]; }
  void set_plane_byte(int plane, uint16_t offset, uint8_t v) {
    planes_[plane][offset] = v;
    ++changes_;
  }
  uint8_t pixel(int x, int y) const;  // colour number 0-15 of a pixel of rows 0-818

  // Attribute controller palette registers and DAC.
  uint8_t palette_register(int index) const { return attr_palette_[index & 15]; }
  void set_palette_register(int index, uint8_t value) {
    attr_palette_[index & 15] = value & 0x3F;
    ++changes_;
  }
  DacColor dac(int index) const { return dac_[index & 0xFF]; }
  void set_dac(int index, DacColor c);
  // The 8-bit RGB colour that colour number `color` shows on the screen.
  uint32_t rgb_of_color(int color) const;

  // Loads what the video BIOS sets with a 16-colour graphics mode (palette registers, DAC, registers)
  // and clears the planes.
  void set_mode_16_colour();

  // Counts every change of what the screen shows (plane writes, palette, mode set): a host redraws only
  // when it moved.
  uint64_t changes() const { return changes_; }

  // Called for every byte the CPU writes into the planes.
  std::function<void(uint16_t offset)> on_write;
  // Called for a port, register value or mode that the model does not provide.
  std::function<void(const std::string& what)> on_unsupported;

  // Register indices, for code that programs the adapter by name.
  enum : uint8_t {
    kSeqMapMask = 2,
    kGcSetReset = 0,
    kGcEnableSetReset = 1,
    kGcDataRotate = 3,
    kGcReadMapSelect = 4,
    kGcMode = 5,
    kGcBitMask = 8,
  };
  uint8_t seq_register(int i) const { return seq_[i & 7]; }
  uint8_t gc_register(int i) const { return gc_[i & 15]; }

 private:
  std::array<std::array<uint8_t, kPlaneSize>, 4> planes_{};
  std::array<uint8_t, 4> latch_{};
  std::array<uint8_t, 8> seq_{};
  std::array<uint8_t, 16> gc_{};
  uint64_t changes_ = 0;
  uint8_t seq_index_ = 0;
  uint8_t gc_index_ = 0;
  std::array<uint8_t, 16> attr_palette_{};
  std::array<DacColor, 256> dac_{};

  void unsupported(const std::string& what) const {
    if (on_unsupported) on_unsupported(what);
  }
  void check_register(uint16_t port, uint8_t index, uint8_t value) const;
};

}  // namespace pc
