#include "platform/dos_interrupts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/dosdisk.h"
#include "support/dos_fixture.h"

namespace {

// The installer's drive queries, made through intr as the installer makes them (one register block
// for the whole sequence).
int DriveSize(int drive) {
  pc::REGPACK r;
  r.r_ax = 0x0800;
  r.r_dx = static_cast<uint16_t>(drive);
  pc::intr(0x13, &r);
  return (r.r_flags & pc::kCarryFlag) ? 1 : (r.r_bx & 0xFF);
}

int ExistLaufwerk(int drive) {
  pc::REGPACK r;
  r.r_ax = 0x4408;
  r.r_bx = static_cast<uint16_t>(drive + 1);
  pc::intr(0x21, &r);
  if (r.r_ax == 15) return -1;
  if (drive <= 1 && DriveSize(drive) == 0) return -1;
  return 0;
}

int Laufwerksart(int drive) {
  pc::REGPACK r;
  r.r_ax = 0x4409;
  r.r_bx = static_cast<uint16_t>(drive + 1);
  r.r_dx = 0;
  pc::intr(0x21, &r);
  if (r.r_flags & pc::kCarryFlag) return -1;
  if (r.r_dx & 0x1000) {
    r.r_ax = 0x150B;
    r.r_bx = 0;
    r.r_cx = static_cast<uint16_t>(drive);
    pc::intr(0x2F, &r);
    return (r.r_bx == 0xADAD && r.r_ax == 0) ? 6 : 2;
  }
  r.r_ax = 0x4408;
  pc::intr(0x21, &r);
  if (r.r_flags & pc::kCarryFlag) {
    if (r.r_ax != 1) return -1;
    char sector[512];
    if (pc::absread(drive, 1, 0, sector) != 0) return -1;
    return std::strncmp(sector + 3, "K_V_VOL", 7) == 0 ? 4 : -1;
  }
  if (r.r_ax == 0) {
    const int t = DriveSize(drive);
    return (t == 1 || t == 2) ? 0 : 1;
  }
  r.r_ax = 0x3200;
  r.r_dx = static_cast<uint16_t>(drive + 1);
  pc::intr(0x21, &r);
  const auto* dpb = static_cast<const uint8_t*>(pc::MK_FP(r.r_ds, r.r_bx));
  return dpb[4] == 0 ? 5 : 3;
}

class DriveQueries : public testing_support::DosTest {};

TEST_F(DriveQueries, EveryKindOfDriveGetsItsClass) {
  Mount('A');
  Mount('B', ",type=floppy525");
  Mount('C');
  Mount('D', ",spc=1");
  Mount('E', ",type=cdrom");
  Mount('F', ",type=net");
  Mount('G', ",type=dev,label=K_V_VOL");
  Mount('H', ",type=dev,label=OTHER");
  Mount('I', ",type=floppy35");
  const std::pair<char, int> cases[] = {{'A', 1}, {'B', 0}, {'C', 3},  {'D', 5}, {'E', 2},
                                        {'F', 6}, {'G', 4}, {'H', -1}, {'I', 1}, {'Z', -1}};
  for (const auto& [letter, cls] : cases) EXPECT_EQ(Laufwerksart(letter - 'A'), cls) << letter;
}

TEST_F(DriveQueries, ExistenceAndBiosTypes) {
  Mount('A');
  Mount('C');
  Mount('E', ",type=cdrom");
  EXPECT_EQ(ExistLaufwerk(0), 0);
  EXPECT_EQ(ExistLaufwerk(1), -1);  // no B:
  EXPECT_EQ(ExistLaufwerk(2), 0);
  EXPECT_EQ(ExistLaufwerk(4), 0);
  EXPECT_EQ(ExistLaufwerk(16), -1);
  EXPECT_EQ(DriveSize(0), 4);
  EXPECT_EQ(DriveSize(1), 0);
  EXPECT_EQ(DriveSize(2), 0);
  EXPECT_EQ(DriveSize(0x80), 1);
  Mount('B', ",type=hdd");  // a B: that is no diskette drive does not exist for the BIOS
  EXPECT_EQ(ExistLaufwerk(1), -1);
}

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
