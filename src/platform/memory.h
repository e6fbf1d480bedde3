// Conventional memory of the emulated real-mode PC: one megabyte (plus the area reachable past it with
// segment:offset arithmetic) that holds the BIOS data area at segment 0x40, the program's far data, DOS's
// tables and the heap. Far pointers are host pointers into this block; FP_SEG/FP_OFF turn them back
// into segment and offset. The VGA window at 0xA000 is not here: peekb/pokeb route it to the adapter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace pc {

inline constexpr uint32_t kMemorySize = 0x120000;      // 0xFFFF:0xFFFF and 64 KiB of slack beyond it
inline constexpr uint32_t kDataSegmentBase = 0x08000;  // the program's far data (32 KiB)
inline constexpr uint32_t kDataSegmentEnd = 0x10000;
inline constexpr uint32_t kHeapBase = 0x10000;   // the heap starts at segment 0x1000 ...
inline constexpr uint32_t kHeapLimit = 0xA0000;  // ... and ends below the video window
inline constexpr uint32_t kDefaultHeapBytes = kHeapLimit - kHeapBase;

inline constexpr uint32_t linear(uint16_t seg, uint16_t off) {
  return (uint32_t{seg} << 4) + off;
}

class Memory {
 public:
  Memory() : bytes_(kMemorySize, 0) {}

  uint8_t* host(uint32_t lin) { return bytes_.data() + lin; }
  const uint8_t* host(uint32_t lin) const { return bytes_.data() + lin; }
  // The linear address of a host pointer into this block, or -1 when it points elsewhere.
  int64_t linear_of(const void* p) const;

  uint8_t read8(uint32_t lin) const { return lin < kMemorySize ? bytes_[lin] : 0xFF; }
  void write8(uint32_t lin, uint8_t v) {
    if (lin < kMemorySize) bytes_[lin] = v;
  }
  uint16_t read16(uint32_t lin) const { return uint16_t(read8(lin) | read8(lin + 1) << 8); }
  void write16(uint32_t lin, uint16_t v) {
    write8(lin, uint8_t(v));
    write8(lin + 1, uint8_t(v >> 8));
  }

  // Bump allocation in the program's data segment, for data the program hands to interrupt services
  // by segment:offset. Returns nullptr when the segment is full.
  void* data_alloc(size_t bytes);

 private:
  std::vector<uint8_t> bytes_;
  uint32_t data_top_ = kDataSegmentBase;
};

// The run-time library's heap (malloc/farmalloc and friends) in conventional memory, with Borland's
// first-fit allocation and a free-memory figure (farcoreleft) that counts what lies above the highest
// block in use.
class Heap {
 public:
  explicit Heap(uint32_t bytes = kDefaultHeapBytes) : end_(kHeapBase + bytes) {}
  // Returns the linear address of a block of at least `bytes` bytes, or 0 when there is no room.
  uint32_t allocate(uint32_t bytes);
  // Frees the block at `lin`; returns false when no block starts there.
  bool release(uint32_t lin);
  uint32_t core_left() const;
  uint32_t block_size(uint32_t lin) const;

 private:
  uint32_t end_;
  std::map<uint32_t, uint32_t> blocks_;  // start -> size (rounded to 16 bytes)
};

}  // namespace pc
