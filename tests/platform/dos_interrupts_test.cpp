#include "platform/dos_interrupts.h"

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "support/dos_fixture.h"

namespace {

class DriveQueries : public testing_support::DosTest {};

TEST_F(DriveQueries, FloppyParametersComeFromTheDriveType) {
  Mount('A');
  Mount('B', ",type=floppy525");
  pc::REGPACK r;
  r.r_ax = 0x0800;
  r.r_dx = 1;
  pc::intr(0x13, &r);
  EXPECT_FALSE(r.r_flags & pc::kCarryFlag);
  EXPECT_EQ(r.r_bx, 2);
  EXPECT_EQ(r.r_cx, 79 << 8 | 15);  // last cylinder 79, 15 sectors per track
  EXPECT_EQ(r.r_dx, 1 << 8 | 2);    // last head 1, two floppy drives
}

TEST_F(DriveQueries, DriveParameterBlockLivesInEmulatedMemory) {
  Mount('C', ",spc=8");
  pc::machine().dos.current_drive = 2;
  pc::REGPACK r;
  r.r_ax = 0x3200;
  r.r_dx = 0;  // the current drive
  pc::intr(0x21, &r);
  ASSERT_EQ(r.r_ax & 0xFF, 0);
  const auto* dpb = static_cast<const uint8_t*>(pc::MK_FP(r.r_ds, r.r_bx));
  EXPECT_EQ(dpb[0], 2);
  EXPECT_EQ(dpb[2] | dpb[3] << 8, 512);
  EXPECT_EQ(dpb[4], 7);
  EXPECT_EQ(dpb[5], 3);
  EXPECT_EQ(dpb[0x17], 0xF8);
  const uint16_t ds = r.r_ds, bx = r.r_bx;
  pc::intr(0x21, &r);
  EXPECT_EQ(r.r_ds, ds);  // built once per drive
  EXPECT_EQ(r.r_bx, bx);
  r.r_ax = 0x3200;
  r.r_dx = 6;  // F: does not exist
  pc::intr(0x21, &r);
  EXPECT_EQ(r.r_ax & 0xFF, 0xFF);
}

TEST_F(DriveQueries, DevicesRefuseTheRemovableMediaQuery) {
  Mount('G', ",type=dev");
  pc::REGPACK r;
  r.r_ax = 0x4408;
  r.r_bx = 7;
  pc::intr(0x21, &r);
  EXPECT_TRUE(r.r_flags & pc::kCarryFlag);
  EXPECT_EQ(r.r_ax, 1);
  r.r_ax = 0x4C00;  // not a drive query
  pc::intr(0x21, &r);
  EXPECT_TRUE(r.r_flags & pc::kCarryFlag);
}

}  // namespace
