#include "platform/memory.h"

#include <gtest/gtest.h>

#include "platform/alloc.h"
#include "platform/dos.h"
#include "support/pc_fixture.h"

namespace {

class MemoryTest : public testing_support::PcTest {};

TEST_F(MemoryTest, FarPointersRoundTrip) {
  void* p = pc::MK_FP(0x1234, 0x0010);
  EXPECT_EQ(pc::linear(pc::FP_SEG(p), pc::FP_OFF(p)), pc::linear(0x1234, 0x0010));
  int outside = 0;
  EXPECT_EQ(pc::FP_SEG(&outside), 0);  // host memory has no real-mode address
}

TEST_F(MemoryTest, PokeReachesMemoryOrTheVideoPlanes) {
  pc::poke(0x40, 0x1C, 0xBEEF);
  EXPECT_EQ(pc::machine().mem.read16(0x41C), 0xBEEF);
  pc::pokeb(0xA000, 0x0010, 0x81);  // all four planes, write mode 0
  for (int p = 0; p < 4; ++p) EXPECT_EQ(pc::machine().vga.plane_byte(p, 0x10), 0x81);
  // Offsets wrap within the segment and the top of the address space is harmless.
  pc::pokeb(0xFFFF, 0xFFFF, 1);
  EXPECT_EQ(pc::peekb(0xFFFF, 0xFFFF), 1);
}

TEST_F(MemoryTest, HeapFollowsFirstFitAndCountsFreeSpaceAboveTheTopBlock) {
  const uint32_t total = pc::farcoreleft();
  EXPECT_EQ(total, pc::kDefaultHeapBytes);
  void* a = pc::malloc(100);
  void* b = pc::malloc(100);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(pc::farcoreleft(), total - 224);
  pc::free(a);
  EXPECT_EQ(pc::farcoreleft(), total - 224);  // the hole below b does not count
  EXPECT_EQ(pc::malloc(50), a);               // but is used again first
  void* c = pc::calloc(10, 10);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(c)[99], 0);
  EXPECT_EQ(pc::malloc(0x10000), nullptr);  // beyond a near block
  EXPECT_EQ(pc::calloc(0x8000, 4), nullptr);
}

TEST_F(MemoryTest, SmallHeapRunsOut) {
  pc::MachineConfig cfg;
  cfg.heap_bytes = 4096;
  pc::reset_machine(cfg);
  EXPECT_EQ(pc::farcoreleft(), 4096u);
  EXPECT_NE(pc::farmalloc(4000), nullptr);
  EXPECT_EQ(pc::farmalloc(200), nullptr);
}

}  // namespace
