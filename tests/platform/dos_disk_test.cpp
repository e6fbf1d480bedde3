#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/dosdisk.h"
#include "platform/io.h"
#include "support/dos_fixture.h"

namespace {

// The free-space figure as the installer forms it: clusters x bytes per sector x sectors per cluster, in
// 32 bits.
int64_t FreeBytes(const pc::dfree& d) {
  return static_cast<int32_t>(uint32_t{d.df_avail} * d.df_bsec * d.df_sclus);
}

class DosDisk : public testing_support::DosTest {};

TEST_F(DosDisk, LargeHostDisksReportFiguresThatFitDosFields) {
  const auto c = Mount('C');
  if (std::filesystem::space(c).available < (uint64_t{4} << 30))
    GTEST_SKIP() << "needs a host disk with 4 GB free";
  pc::dfree d;
  pc::getdfree(3, &d);
  EXPECT_EQ(d.df_bsec, 512);
  EXPECT_EQ(d.df_sclus, 64);
  EXPECT_EQ(d.df_total, 0xFFFF);
  EXPECT_EQ(d.df_avail, 0xFFFF);
  EXPECT_GT(FreeBytes(d), 2'000'000'000);  // no wrap into negative or small figures
  EXPECT_LE(FreeBytes(d), INT32_MAX);
}

TEST_F(DosDisk, FreeOptionIsReportedInWholeClustersAndShrinksWithWrites) {
  Mount('C', ",free=2048000");
  Mount('D', ",free=2047999");
  pc::dfree d;
  pc::getdfree(3, &d);
  EXPECT_EQ(FreeBytes(d), 2'048'000);
  EXPECT_EQ(d.df_sclus, 4);
  EXPECT_EQ(d.df_total, 1000);
  pc::getdfree(4, &d);
  EXPECT_EQ(FreeBytes(d), 2'045'952);
  const int h = pc::_creat("C:\\ONE.DAT", pc::FA_ARCH);
  pc::write(h, "x", 1);
  pc::close(h);
  pc::getdfree(3, &d);
  EXPECT_EQ(d.df_avail, 999);
  EXPECT_EQ(d.df_total, 1000);
}

// free= near the top of its range, with a file that was there before the mount (so that growing and
// deleting it moves the account past its start): the figures stay capped and writes keep their room.
TEST_F(DosDisk, FreeOptionNearTwoToTheSixtyFourth) {
  WriteHost(base_ / "C" / "OLD.DAT", std::string(65536, 'o'));
  Mount('C', ",free=18446744073709551615");
  const uint64_t& free_clusters = pc::find_drive(2)->budget->free_clusters;
  const uint64_t at_mount = free_clusters;
  const std::string data(100000, 'x');
  const int old = pc::open("C:\\OLD.DAT", pc::O_WRONLY | pc::O_APPEND);
  EXPECT_EQ(pc::write(old, data.data(), 100000), 100000);
  pc::close(old);
  EXPECT_EQ(at_mount - free_clusters, 4u);  // 2 clusters of 32 KiB grew to 6
  EXPECT_EQ(pc::unlink("C:\\OLD.DAT"), 0);
  EXPECT_EQ(free_clusters, at_mount + 2);
  const int h = pc::_creat("C:\\NEW.DAT", pc::FA_ARCH);
  EXPECT_EQ(pc::write(h, data.data(), 100000), 100000);
  EXPECT_EQ(pc::write(h, data.data(), 100000), 100000);
  pc::close(h);
  pc::dfree d;
  pc::getdfree(3, &d);
  EXPECT_EQ(d.df_sclus, 64);
  EXPECT_EQ(d.df_avail, 0xFFFF);
  EXPECT_EQ(d.df_total, 0xFFFF);
}

TEST_F(DosDisk, FreeSpaceQueryFailsForDrivesThatDoNotExist) {
  Mount('C');
  pc::machine().dos.current_drive = 2;
  pc::dfree d;
  for (const uint8_t drive : {uint8_t{2}, static_cast<uint8_t>('1' - 0x40), uint8_t{27}}) {
    pc::getdfree(drive, &d);
    EXPECT_EQ(d.df_sclus, 0xFFFF) << int(drive);
  }
  pc::getdfree(0, &d);  // the current drive
  EXPECT_NE(d.df_sclus, 0xFFFF);
}

TEST_F(DosDisk, BootSectorCarriesTheLabelAndTheParameters) {
  Mount('A');
  Mount('E', ",type=dev,label=K_V_VOL,spc=8");
  std::array<uint8_t, 1024> sector{};
  sector.fill(0xCC);
  ASSERT_EQ(pc::absread(4, 2, 0, sector.data()), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector.data() + 3), 8), "K_V_VOL ");
  EXPECT_EQ(sector[11] | sector[12] << 8, 512);
  EXPECT_EQ(sector[13], 8);
  EXPECT_EQ(sector[510], 0x55);
  EXPECT_EQ(sector[511], 0xAA);
  EXPECT_EQ(sector[600], 0);  // the second sector reads as zeros
  ASSERT_EQ(pc::absread(0, 1, 0, sector.data()), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector.data() + 3), 8), "MSDOS5.0");
  EXPECT_EQ(sector[19] | sector[20] << 8, 2880);  // a 1.44 MB diskette
  EXPECT_EQ(sector[21], 0xF0);
}

TEST_F(DosDisk, AbsoluteReadFailsWithoutCallingTheHandler) {
  Mount('D', ",type=cdrom");
  Mount('F', ",type=net");
  Mount('G', ",notready");
  pc::harderr([](int, int, int, int) { return 1; });
  std::array<uint8_t, 512> sector{};
  for (const int drive : {1, 3, 5, 6}) EXPECT_EQ(pc::absread(drive, 1, 0, sector.data()), -1) << drive;
  EXPECT_TRUE(pc::machine().trace.critical_errors.empty());
}

}  // namespace
