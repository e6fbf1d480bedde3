#include "install/install.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "maus/maus.h"
#include "platform/dir.h"
#include "platform/graphics.h"
#include "platform/io.h"
#include "support/dos_fixture.h"
#include "support/screen.h"
#include "support/program_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(StrnistrTest, FindsWithinTheLimitIgnoringCase) {
  const struct {
    const char* text;
    const char* pattern;
    uint16_t limit;
    int at;  // -1: not found
  } cases[] = {
      {"set path=c:\\dos", "PATH", 16, 4},
      {"set path=c:\\dos", "PATH", 8, 4},      // ends exactly at the limit
      {"set path=c:\\dos", "PATH", 7, -1},     // would end past it
      {"PATH", "path", 2, -1},                 // a limit below the pattern's length tries nothing
      {"abc", "", 3, 0},                       // an empty pattern matches at once
      {"", "", 3, -1},                         // but never at the terminator
      {"xxC:\\VLK2;", "c:\\vlk2", 0xFFFF, 2},  // no bound: searched to the end of the text
      {"C:\\VLK", "C:\\VLK2", 0xFFFF, -1},     // the text ends before the pattern does
  };
  for (const auto& c : cases) {
    char text[32];
    std::strcpy(text, c.text);
    const char* found = strnistr(text, c.pattern, c.limit);
    EXPECT_EQ(found ? found - text : -1, c.at) << c.text << " / " << c.pattern << " / " << c.limit;
  }
}

class InstallModuleTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    ResetProgram();
  }
};

TEST_F(InstallModuleTest, MkDirCreatesEveryMissingComponent) {
  const fs::path c = Mount('C');
  EXPECT_EQ(MkDir("C:\\VLK2\\KAV_AICO\\"), 0);
  EXPECT_TRUE(fs::is_directory(c / "VLK2" / "KAV_AICO"));
  EXPECT_EQ(MkDir("C:\\VLK2"), 1);
  EXPECT_EQ(MkDir("C:\\\\VLK2\\\\NEU"), 0);  // runs of backslashes count as one
  EXPECT_TRUE(fs::is_directory(c / "VLK2" / "NEU"));
  WriteHost(c / "FILE", "x");
  EXPECT_EQ(MkDir("C:\\FILE"), 1);  // an existing file counts as existing
  EXPECT_EQ(MkDir("C:\\FILE\\SUB"), -1);
  Mount('D', ",ro");
  EXPECT_EQ(MkDir("D:\\X"), -1);  // no critical-error handler: the write fails
  EXPECT_EQ(MkDir("Q:\\X"), -1);
}

TEST_F(InstallModuleTest, CopyKeepsAttributesAndTimeStamp) {
  const fs::path c = Mount('C');
  WriteHost(c / "SRC.ICO", std::string(1000, 'i'));
  ASSERT_EQ(pc::_chmod("C:\\SRC.ICO", 1, pc::FA_RDONLY | pc::FA_ARCH), pc::FA_RDONLY | pc::FA_ARCH);
  const int h = pc::open("C:\\SRC.ICO", pc::O_RDONLY);
  pc::ftime stamp;
  pc::getftime(h, &stamp);
  pc::close(h);
  EXPECT_EQ(DateiKopieren(0, 0, 0, 0, "C:\\SRC.ICO", "C:\\DST.ICO", 0), 0);
  EXPECT_EQ(ReadHost(c / "DST.ICO"), std::string(1000, 'i'));
  EXPECT_EQ(pc::_chmod("C:\\DST.ICO", 0), pc::FA_RDONLY | pc::FA_ARCH);
  const int d = pc::open("C:\\DST.ICO", pc::O_RDONLY);
  pc::ftime copied;
  pc::getftime(d, &copied);
  pc::close(d);
  EXPECT_EQ(std::memcmp(&copied, &stamp, sizeof stamp), 0);

  WriteHost(c / "EMPTY", "");
  EXPECT_EQ(DateiKopieren(0, 0, 0, 0, "C:\\EMPTY", "C:\\EMPTY2", 1), 0);
  EXPECT_TRUE(fs::exists(c / "EMPTY2"));
}

TEST_F(InstallModuleTest, CopyDrawsItsBarPerBlock) {
  const fs::path c = Mount('C');
  int16_t driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  WriteHost(c / "BIG", std::string(32750, 'b'));
  EXPECT_EQ(DateiKopieren(100, 200, 50, 5, "C:\\BIG", "C:\\BIG2", 1), 0);
  EXPECT_TRUE(testing_support::Filled(101, 201, 150, 205, 6));  // full after the first block
  EXPECT_EQ(testing_support::Pixel(151, 203), 0);
}

TEST_F(InstallModuleTest, CopyFailuresLeaveNoPartialTarget) {
  const fs::path c = Mount('C');
  WriteHost(c / "SRC", std::string(70000, 's'));
  EXPECT_EQ(DateiKopieren(0, 0, 0, 0, "C:\\NONE", "C:\\DST", 0), -1);
  EXPECT_FALSE(fs::exists(c / "DST"));

  WriteHost(c / "LOCKED", "old");
  ASSERT_EQ(pc::_chmod("C:\\LOCKED", 1, pc::FA_RDONLY), pc::FA_RDONLY);
  EXPECT_EQ(DateiKopieren(0, 0, 0, 0, "C:\\SRC", "C:\\LOCKED", 0), -3);
  EXPECT_EQ(ReadHost(c / "LOCKED"), "old");

  pc::machine().dos.faults.reads = 1;
  EXPECT_EQ(DateiKopieren(0, 0, 0, 0, "C:\\SRC", "C:\\DST", 0), -5);
  EXPECT_FALSE(fs::exists(c / "DST"));

  pc::machine().dos.faults.writes = 1;
  EXPECT_EQ(DateiKopieren(0, 0, 0, 0, "C:\\SRC", "C:\\DST", 0), -6);
  EXPECT_FALSE(fs::exists(c / "DST"));

  // A read-only source gives a read-only target; a failed copy of it is still removed.
  ASSERT_EQ(pc::_chmod("C:\\SRC", 1, pc::FA_RDONLY), pc::FA_RDONLY);
  pc::machine().dos.faults.writes = 1;
  EXPECT_EQ(DateiKopieren(0, 0, 0, 0, "C:\\SRC", "C:\\DST", 0), -6);
  EXPECT_FALSE(fs::exists(c / "DST"));
}

TEST_F(InstallModuleTest, CopyOntoAFullDiskIsShortAndRemoved) {
  Mount('C');
  const fs::path d = Mount('D', ",free=40960");
  WriteHost(base_ / "C" / "SRC", std::string(70000, 's'));
  EXPECT_EQ(DateiKopieren(0, 0, 0, 0, "C:\\SRC", "D:\\DST", 0), -7);
  EXPECT_FALSE(fs::exists(d / "DST"));
}

TEST_F(InstallModuleTest, CopyWithoutMemoryForItsBuffer) {
  pc::MachineConfig small;
  small.heap_bytes = 16384;
  pc::reset_machine(small);
  pc::machine().host = &host_;
  const fs::path c = Mount('C');
  WriteHost(c / "SRC", "data");
  EXPECT_EQ(DateiKopieren(0, 0, 0, 0, "C:\\SRC", "C:\\DST", 0), -4);
  EXPECT_FALSE(fs::exists(c / "DST"));
}

TEST_F(InstallModuleTest, DriveQueriesClassifyEveryKind) {
  Mount('A', ",type=floppy35");
  Mount('C', ",spc=4");
  Mount('D', ",spc=1");
  Mount('E', ",type=cdrom");
  Mount('F', ",type=net");
  Mount('G', ",type=dev,label=K_V_VOL1");
  Mount('H', ",type=dev,label=OTHER");
  Mount('I', ",type=floppy525");
  const struct {
    char letter;
    int16_t exists;
    int16_t kind;
  } cases[] = {
      {'A', 0, 1}, {'B', -1, -1}, {'C', 0, 3}, {'D', 0, 5},   {'E', 0, 2},   {'F', 0, 6},
      {'G', 0, 4}, {'H', 0, -1},  {'I', 0, 0}, {'Q', -1, -1}, {'Z', -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    const auto drive = static_cast<int16_t>(c.letter - 'A');
    EXPECT_EQ(ExistLaufwerk(drive), c.exists);
    EXPECT_EQ(Laufwerksart(drive), c.kind);
  }
}

TEST_F(InstallModuleTest, BiosFloppyTypes) {
  Mount('A');
  Mount('C');
  EXPECT_EQ(DriveSize(0), 4);     // 1.44 MB
  EXPECT_EQ(DriveSize(1), 0);     // no second floppy drive
  EXPECT_EQ(DriveSize(2), 0);     // C: is no floppy drive
  EXPECT_EQ(DriveSize(0x80), 1);  // a hard disk unit: the query fails
  Mount('B', ",type=hdd");        // a B: that is no diskette drive does not exist for the BIOS
  EXPECT_EQ(ExistLaufwerk(1), -1);
}

}  // namespace
