#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>

#include "platform/dir.h"
#include "platform/dos_attrib.h"
#include "platform/io.h"
#include "support/dos_fixture.h"

namespace {

namespace fs = std::filesystem;

class DosFiles : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    c_ = Mount('C');
    pc::machine().dos.current_drive = 2;
  }

  static int Create(const char* path, const std::string& content, int attrib = pc::FA_ARCH) {
    const int h = pc::_creat(path, attrib);
    EXPECT_GE(h, 0) << path;
    EXPECT_EQ(pc::write(h, content.data(), static_cast<unsigned>(content.size())),
              static_cast<int>(content.size()));
    return h;
  }
  static std::string ReadAll(int h) {
    std::string out;
    char buf[7];
    for (int n; (n = pc::read(h, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }

  fs::path c_;
};

TEST_F(DosFiles, CreateWriteSeekReadClose) {
  const int h = Create("C:\\new.txt", "hello world");
  EXPECT_TRUE(fs::exists(c_ / "NEW.TXT"));  // new names are upper case
  EXPECT_EQ(pc::filelength(h), 11);
  EXPECT_EQ(pc::lseek(h, 6, SEEK_SET), 6);
  EXPECT_EQ(ReadAll(h), "world");
  EXPECT_EQ(pc::lseek(h, -5, SEEK_END), 6);
  EXPECT_EQ(pc::lseek(h, 1, SEEK_CUR), 7);
  EXPECT_EQ(pc::lseek(h, -100, SEEK_CUR), -1);
  EXPECT_EQ(pc::close(h), 0);
  EXPECT_EQ(pc::close(h), -1);
  EXPECT_EQ(pc::doserrno(), 6);
  EXPECT_EQ(ReadHost(c_ / "NEW.TXT"), "hello world");
}

TEST_F(DosFiles, ExistingHostNamesAreKeptAndLongNamesCut) {
  WriteHost(c_ / "old.txt", "old contents");
  pc::close(Create("C:\\OLD.TXT", "new"));
  pc::close(Create("C:\\longfilename.text", "x"));
  EXPECT_EQ(ReadHost(c_ / "old.txt"), "new");
  EXPECT_FALSE(fs::exists(c_ / "OLD.TXT"));
  EXPECT_TRUE(fs::exists(c_ / "LONGFILE.TEX"));
}

TEST_F(DosFiles, ErrorsCarryTheDosCodes) {
  WriteHost(c_ / "SUB" / "a.txt", "a");
  const std::pair<std::function<int()>, int> cases[] = {
      {[] { return pc::open("C:\\MISSING.TXT", pc::O_RDONLY); }, 2},
      {[] { return pc::open("C:\\NOFOLDER\\A.TXT", pc::O_RDONLY); }, 3},
      {[] { return pc::open("C:\\SUB", pc::O_RDONLY); }, 5},
      {[] { return pc::open("C:\\SUB\\A.TXT", pc::O_RDONLY | pc::O_WRONLY); }, 12},
      {[] { return pc::open("C:\\SUB\\A.TXT", pc::O_RDWR | pc::O_CREAT | pc::O_EXCL); }, 0x50},
      {[] { return pc::open("C:\\NUL", pc::O_RDONLY); }, 5},
      {[] { return pc::_creat("C:\\SUB\\", pc::FA_ARCH); }, 3},
      {[] { return pc::_creat("C:\\SUB", pc::FA_ARCH); }, 5},
      {[] { return pc::_creat("C:\\X.TXT", pc::FA_DIREC); }, 5},
      {[] { return pc::_creat("C:\\LPT1.TXT", pc::FA_ARCH); }, 5},
      {[] { return pc::unlink("C:\\SUB"); }, 5},
      {[] { return pc::unlink("C:\\MISSING.TXT"); }, 2},
      {[] { return pc::read(4, nullptr, 1); }, 6},
      {[] { return pc::write(20, "", 1); }, 6},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].first(), -1) << i;
    EXPECT_EQ(pc::doserrno(), cases[i].second) << i;
  }
  EXPECT_FALSE(fs::exists(c_ / "NUL"));
  EXPECT_FALSE(fs::exists(c_ / "LPT1.TXT"));
}

TEST_F(DosFiles, AccessModesOfAHandleAreEnforced) {
  pc::close(Create("C:\\A.TXT", "abc"));
  const int r = pc::open("C:\\A.TXT", pc::O_RDONLY | pc::O_BINARY);
  EXPECT_EQ(pc::write(r, "x", 1), -1);
  EXPECT_EQ(pc::doserrno(), 5);
  const int w = pc::open("C:\\A.TXT", pc::O_WRONLY | pc::O_APPEND);
  char c;
  EXPECT_EQ(pc::read(w, &c, 1), -1);
  EXPECT_EQ(pc::write(w, "d", 1), 1);
  pc::close(w);
  EXPECT_EQ(ReadAll(r), "abcd");
  pc::close(r);
  const int t = pc::open("C:\\A.TXT", pc::O_RDWR | pc::O_TRUNC);
  EXPECT_EQ(pc::filelength(t), 0);
  pc::close(t);
}

TEST_F(DosFiles, HandleTableHoldsFifteenFiles) {
  WriteHost(c_ / "a.txt", "a");
  std::vector<int> handles;
  for (int h; (h = pc::open("C:\\A.TXT", pc::O_RDONLY)) >= 0;) handles.push_back(h);
  EXPECT_EQ(pc::doserrno(), 4);
  ASSERT_EQ(handles.size(), 15u);
  EXPECT_EQ(handles.front(), 5);
  pc::close(handles[3]);
  EXPECT_EQ(pc::open("C:\\A.TXT", pc::O_RDONLY), handles[3]);
}

TEST_F(DosFiles, ReadOnlyFilesRefuseWritesWhoeverRunsTheProgram) {
  pc::close(Create("C:\\RO.TXT", "keep", pc::FA_RDONLY | pc::FA_ARCH));
  struct ::stat st {};
  ASSERT_EQ(::stat((c_ / "RO.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  const std::function<int()> refused[] = {
      [] { return pc::open("C:\\RO.TXT", pc::O_RDWR); },
      [] { return pc::open("C:\\RO.TXT", pc::O_WRONLY | pc::O_TRUNC); },
      [] { return pc::_creat("C:\\RO.TXT", pc::FA_ARCH); },
      [] { return pc::unlink("C:\\RO.TXT"); },
      [] { return pc::access("C:\\RO.TXT", 2); },
  };
  for (const auto& call : refused) {
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(pc::doserrno(), 5);
  }
  EXPECT_EQ(pc::access("C:\\RO.TXT", 0), 0);
  EXPECT_EQ(ReadHost(c_ / "RO.TXT"), "keep");
  const int h = pc::open("C:\\RO.TXT", pc::O_RDONLY);
  EXPECT_EQ(ReadAll(h), "keep");
  pc::close(h);
  EXPECT_EQ(pc::_chmod("C:\\RO.TXT", 1, pc::FA_ARCH), pc::FA_ARCH);
  EXPECT_EQ(pc::unlink("C:\\RO.TXT"), 0);
  EXPECT_FALSE(fs::exists(c_ / "RO.TXT"));
}

TEST_F(DosFiles, AttributesRoundTripThroughTheHost) {
  for (const int attrib : {0x00, 0x01, 0x02, 0x04, 0x20, 0x21, 0x27}) {
    pc::close(pc::_creat("C:\\ATTR.DAT", attrib));
    EXPECT_EQ(pc::_chmod("C:\\ATTR.DAT", 0), attrib);
    EXPECT_EQ(DosAttrib(c_ / "ATTR.DAT"), attrib);
    pc::_chmod("C:\\ATTR.DAT", 1, 0);
  }
  WriteHost(c_ / "plain.txt", "");
  EXPECT_EQ(pc::_chmod("C:\\PLAIN.TXT", 0), pc::FA_ARCH);  // no extended attribute: archive only
  fs::permissions(c_ / "plain.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(pc::_chmod("C:\\PLAIN.TXT", 0), pc::FA_ARCH | pc::FA_RDONLY);
  WriteHost(c_ / "wine.txt", "");
  ASSERT_TRUE(SetDosAttrib(c_ / "wine.txt", 0x22));
  EXPECT_EQ(pc::_chmod("C:\\WINE.TXT", 0), 0x22);
  fs::create_directory(c_ / "dir");
  EXPECT_EQ(pc::_chmod("C:\\DIR", 0), pc::FA_DIREC);
  EXPECT_EQ(pc::_chmod("C:\\DIR", 1, pc::FA_HIDDEN), pc::FA_HIDDEN);
  EXPECT_EQ(pc::_chmod("C:\\DIR", 0), pc::FA_DIREC | pc::FA_HIDDEN);
  EXPECT_EQ(pc::_chmod("C:\\WINE.TXT", 1, pc::FA_DIREC), -1);
  EXPECT_EQ(pc::_chmod("C:\\NONE.TXT", 0), -1);
  EXPECT_EQ(pc::doserrno(), 2);
}

TEST_F(DosFiles, TimeStampsRoundTripInTwoSecondStepsAndSurviveLaterWrites) {
  const int h = Create("C:\\STAMP.TXT", "x");
  pc::ftime set;
  set.ft_year = 1994 - 1980;
  set.ft_month = 7;
  set.ft_day = 14;
  set.ft_hour = 13;
  set.ft_min = 45;
  set.ft_tsec = 15;  // 30 seconds
  ASSERT_EQ(pc::setftime(h, &set), 0);
  EXPECT_EQ(pc::write(h, "more", 4), 4);  // DOS keeps a set stamp until the file is closed
  pc::close(h);
  struct ::stat st {};
  ASSERT_EQ(::stat((c_ / "STAMP.TXT").c_str(), &st), 0);
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 1994);
  EXPECT_EQ(tm.tm_mon + 1, 7);
  EXPECT_EQ(tm.tm_mday, 14);
  EXPECT_EQ(tm.tm_hour, 13);
  EXPECT_EQ(tm.tm_min, 45);
  EXPECT_EQ(tm.tm_sec, 30);
  // An odd second on the host reads as the 2-second step below it.
  fs::last_write_time(c_ / "STAMP.TXT", std::chrono::file_clock::from_sys(
                                            std::chrono::system_clock::from_time_t(st.st_mtime + 1)));
  const int r = pc::open("C:\\STAMP.TXT", pc::O_RDONLY);
  pc::ftime got;
  ASSERT_EQ(pc::getftime(r, &got), 0);
  pc::close(r);
  EXPECT_EQ(std::memcmp(&got, &set, sizeof got), 0);
}

TEST_F(DosFiles, WritingZeroBytesEndsTheFileAtThePosition) {
  const int h = Create("C:\\CUT.TXT", "0123456789");
  pc::lseek(h, 4, SEEK_SET);
  EXPECT_EQ(pc::write(h, "", 0), 0);
  EXPECT_EQ(pc::filelength(h), 4);
  pc::lseek(h, 8, SEEK_SET);
  EXPECT_EQ(pc::write(h, "", 0), 0);
  EXPECT_EQ(pc::filelength(h), 8);
  pc::close(h);
  EXPECT_EQ(ReadHost(c_ / "CUT.TXT"), std::string("0123\0\0\0\0", 8));
}

TEST_F(DosFiles, FreeSpaceOptionMakesWritesShort) {
  Mount('D', ",free=4096");  // two clusters of 2 KiB
  const std::string data(5000, 'x');
  const int h = pc::_creat("D:\\BIG.DAT", pc::FA_ARCH);
  EXPECT_EQ(pc::write(h, data.data(), 5000), 4096);
  EXPECT_EQ(pc::write(h, data.data(), 10), 0);
  pc::close(h);
  EXPECT_EQ(pc::unlink("D:\\BIG.DAT"), 0);
  const int again = pc::_creat("D:\\BIG.DAT", pc::FA_ARCH);
  EXPECT_EQ(pc::write(again, data.data(), 2000), 2000);
  pc::close(again);
  EXPECT_EQ(pc::mkdir("D:\\SUB"), 0);  // the last free cluster
  EXPECT_EQ(pc::mkdir("D:\\SUB2"), -1);
  EXPECT_EQ(pc::doserrno(), 5);
}

TEST_F(DosFiles, LinksAreNeverFollowedOutOfTheDrive) {
  WriteHost(base_ / "outside" / "secret.txt", "secret");
  fs::create_symlink(base_ / "outside" / "secret.txt", c_ / "outfile.txt");
  fs::create_symlink(base_ / "outside" / "secret.txt", c_ / "OUTLINK.TXT");
  EXPECT_EQ(pc::open("C:\\OUTFILE.TXT", pc::O_RDONLY), -1);
  EXPECT_EQ(pc::_creat("C:\\OUTLINK.TXT", pc::FA_ARCH), -1);  // the host name is taken by the link
  EXPECT_EQ(pc::doserrno(), 5);
  pc::close(Create("C:\\OUTFILE.TXT", "new"));  // a new file beside the invisible link
  EXPECT_EQ(pc::unlink("C:\\OUTLINK.TXT"), -1);
  EXPECT_EQ(ReadHost(base_ / "outside" / "secret.txt"), "secret");
  EXPECT_EQ(ReadHost(c_ / "OUTFILE.TXT"), "new");
}

TEST_F(DosFiles, DeletingALinkKeepsItsTargetAndItsClusters) {
  const fs::path d = Mount('D', ",free=8192");  // four clusters of 2 KiB
  pc::close(Create("D:\\TARGET.TXT", std::string(3000, 't')));
  fs::create_symlink("TARGET.TXT", d / "alias.txt");
  fs::create_hard_link(d / "TARGET.TXT", d / "second.txt");
  const uint64_t& free_clusters = pc::find_drive(3)->budget->free_clusters;
  EXPECT_EQ(free_clusters, 2u);
  EXPECT_EQ(pc::unlink("D:\\ALIAS.TXT"), 0);
  EXPECT_FALSE(fs::is_symlink(d / "alias.txt"));
  EXPECT_EQ(ReadHost(d / "TARGET.TXT"), std::string(3000, 't'));
  EXPECT_EQ(free_clusters, 2u);
  EXPECT_EQ(pc::unlink("D:\\SECOND.TXT"), 0);  // the file keeps its other name
  EXPECT_EQ(free_clusters, 2u);
  EXPECT_EQ(pc::unlink("D:\\TARGET.TXT"), 0);
  EXPECT_EQ(free_clusters, 4u);
}

TEST_F(DosFiles, ExistenceTestFindsFilesAndFolders) {
  WriteHost(c_ / "VLK2" / "file.txt", "");
  EXPECT_EQ(pc::access("C:\\VLK2", 0), 0);
  EXPECT_EQ(pc::access("C:\\VLK2\\", 0), 0);
  EXPECT_EQ(pc::access("C:\\vlk2\\FILE.TXT", 0), 0);
  EXPECT_EQ(pc::access("C:\\", 0), 0);
  EXPECT_EQ(pc::access("C:\\VLK2\\KAV_AICO", 0), -1);
  EXPECT_EQ(pc::doserrno(), 2);
  EXPECT_EQ(pc::access("C:\\VLK2\\KAV_AICO\\", 0), -1);
  EXPECT_EQ(pc::doserrno(), 3);
}

}  // namespace
