// Conventional memory and heap of the emulated PC.
#include "platform/memory.h"

namespace pc {

int64_t Memory::linear_of(const void* p) const {
  const auto* b = static_cast<const uint8_t*>(p);
  if (b < bytes_.data() || b >= bytes_.data() + bytes_.size()) return -1;
  return b - bytes_.data();
}

void* Memory::data_alloc(size_t bytes) {
  const uint32_t size = static_cast<uint32_t>((bytes + 15) & ~size_t{15});
  if (bytes > kDataSegmentEnd - data_top_ || size > kDataSegmentEnd - data_top_) return nullptr;
  void* p = host(data_top_);
  data_top_ += size;
  return p;
}

uint32_t Heap::allocate(uint32_t bytes) {
  if (bytes == 0 || bytes > kHeapLimit) return 0;
  const uint32_t size = (bytes + 15) & ~uint32_t{15};
  uint32_t candidate = kHeapBase;
  for (const auto& [start, len] : blocks_) {
    if (start - candidate >= size) break;
    candidate = start + len;
  }
  if (candidate > end_ || end_ - candidate < size) return 0;
  blocks_.emplace(candidate, size);
  return candidate;
}

bool Heap::release(uint32_t lin) {
  return blocks_.erase(lin) == 1;
}

uint32_t Heap::core_left() const {
  const uint32_t top = blocks_.empty() ? kHeapBase : blocks_.rbegin()->first + blocks_.rbegin()->second;
  return end_ > top ? end_ - top : 0;
}

uint32_t Heap::block_size(uint32_t lin) const {
  const auto it = blocks_.find(lin);
  return it == blocks_.end() ? 0 : it->second;
}

}  // namespace pc
