// What the PC model lacks is recorded, once each, instead of being ignored.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/dos.h"
#include "support/pc_fixture.h"

namespace {

class UnsupportedTest : public testing_support::PcTest {
 protected:
  static const std::vector<std::string>& Unsupported() { return pc::machine().trace.unsupported; }
};

TEST_F(UnsupportedTest, ModelledHardwareAndServicesLeaveNoTrace) {
  pc::outport(0x3C4, 0x0F02);  // map mask
  pc::outport(0x3CE, 0x0105);  // write mode 1
  pc::outport(0x3CE, 0x0004);  // read map select
  pc::outport(0x3CE, 0x0005);
  pc::REGPACK r;
  r.r_ax = 3;
  pc::intr(0x33, &r);
  r.r_ax = 0x1010;
  pc::intr(0x10, &r);
  EXPECT_TRUE(Unsupported().empty());
}

TEST_F(UnsupportedTest, EachUnmodelledUseIsRecordedOnce) {
  struct Case {
    void (*use)();
    const char* recorded;
  } cases[] = {
      {[] { pc::outportb(0x3C8, 1); }, "output to port 0x3C8"},
      {[] { pc::inportb(0x3DA); }, "input from port 0x3DA"},
      {[] { pc::outport(0x3CE, 0x0305); }, "VGA mode register value 0x03"},
      {[] { pc::outport(0x3CE, 0x0805); }, "VGA mode register value 0x08"},
      {[] { pc::outport(0x3CE, 0x0007); }, "VGA graphics controller register 0x07"},
      {[] { pc::outport(0x3C4, 0x0104); }, "VGA sequencer register 0x04"},
      {[] {
         pc::REGPACK r;
         r.r_ax = 0x0004;
         pc::intr(0x33, &r);
       },
       "int 33h AX=0004"},
      {[] {
         pc::REGPACK r;
         r.r_ax = 0x4C00;
         pc::intr(0x21, &r);
       },
       "int 21h AX=4C00"},
      {[] {
         pc::REGPACK r;
         r.r_ax = 0x0003;
         pc::intr(0x10, &r);
       },
       "int 10h AX=0003"},
      {[] {
         pc::REGPACK r;
         pc::intr(0x16, &r);
       },
       "int 16h AX=0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recorded);
    pc::reset_machine(config_);
    pc::machine().host = &host_;
    c.use();
    c.use();
    ASSERT_EQ(Unsupported().size(), 1u);
    EXPECT_EQ(Unsupported()[0], c.recorded);
  }
}

TEST_F(UnsupportedTest, AFarPointerIntoVideoMemoryIsRefused) {
  EXPECT_THROW(pc::MK_FP(0xA000, 0), std::logic_error);
  EXPECT_THROW(pc::MK_FP(0xA7FF, 0x800F), std::logic_error);
  ASSERT_EQ(Unsupported().size(), 1u);
  EXPECT_EQ(Unsupported()[0], "far pointer into video memory");
  EXPECT_NE(pc::MK_FP(0x40, 0x1A), nullptr);  // the BIOS data area is plain memory
  pc::pokeb(0xA000, 0, 0xFF);                 // video memory through the adapter
  EXPECT_EQ(pc::machine().vga.plane_byte(0, 0), 0xFF);
}

}  // namespace
