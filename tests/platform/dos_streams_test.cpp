#include <gtest/gtest.h>

#include <string>

#include "platform/dos_config.h"
#include "platform/dosdisk.h"
#include "platform/dosstdio.h"
#include "platform/dosstdlib.h"
#include "platform/machine.h"
#include "support/dos_fixture.h"

namespace {

class DosStreams : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    c_ = Mount('C');
  }
  std::filesystem::path c_;
};

TEST_F(DosStreams, BytesRoundTripThroughTheBuffers) {
  pc::FILE* out = pc::fopen("C:\\data.bin", "wb");
  ASSERT_NE(out, nullptr);
  const uint32_t header = 100000;
  EXPECT_EQ(pc::fwrite(&header, 4, 1, out), 1u);
  for (uint32_t i = 0; i < header; ++i) ASSERT_EQ(pc::fputc(int(i * 7 % 251), out), int(i * 7 % 251));
  EXPECT_EQ(pc::fclose(out), 0);
  EXPECT_EQ(std::filesystem::file_size(c_ / "DATA.BIN"), 100004u);

  pc::FILE* in = pc::fopen("C:\\DATA.BIN", "rb");
  ASSERT_NE(in, nullptr);
  uint32_t size = 0;
  ASSERT_EQ(pc::fread(&size, 4, 1, in), 1u);
  EXPECT_EQ(size, header);
  for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(pc::fgetc(in), int(i * 7 % 251)) << i;
  EXPECT_EQ(pc::fgetc(in), EOF);
  EXPECT_EQ(pc::fread(&size, 4, 1, in), 0u);
  EXPECT_EQ(pc::ferror(in), 0);
  EXPECT_EQ(pc::fclose(in), 0);
}

TEST_F(DosStreams, OpenModes) {
  WriteHost(c_ / "TEXT.TXT", "abcdef");
  for (const char* bad : {"", "rt", "x", "wbx"}) EXPECT_EQ(pc::fopen("C:\\TEXT.TXT", bad), nullptr) << bad;
  EXPECT_EQ(pc::fopen("C:\\MISSING.TXT", "rb"), nullptr);
  pc::FILE* a = pc::fopen("C:\\TEXT.TXT", "ab");
  pc::fputc('g', a);
  pc::fclose(a);
  pc::FILE* rw = pc::fopen("C:\\TEXT.TXT", "r+b");
  EXPECT_EQ(pc::fgetc(rw), 'a');
  EXPECT_EQ(pc::fgetc(rw), 'b');
  pc::fputc('X', rw);  // at the position after what was read, not after the read-ahead
  pc::fputc('Y', rw);
  EXPECT_EQ(pc::fgetc(rw), 'e');
  EXPECT_EQ(pc::fclose(rw), 0);
  EXPECT_EQ(ReadHost(c_ / "TEXT.TXT"), "abXYefg");
  pc::FILE* w = pc::fopen("C:\\TEXT.TXT", "wb");
  EXPECT_EQ(pc::fclose(w), 0);
  EXPECT_EQ(ReadHost(c_ / "TEXT.TXT"), "");
}

TEST_F(DosStreams, AFullDiskMakesTheWritesReportEof) {
  Mount('D', ",free=4096");
  pc::FILE* out = pc::fopen("D:\\BIG.DAT", "wb");
  ASSERT_NE(out, nullptr);
  int eofs = 0;
  for (int i = 0; i < 40000; ++i) eofs += pc::fputc('x', out) == EOF;
  EXPECT_GT(eofs, 0);
  EXPECT_EQ(pc::ferror(out), 1);
  EXPECT_EQ(pc::fclose(out), EOF);
  EXPECT_EQ(std::filesystem::file_size(base_ / "D" / "BIG.DAT"), 4096u);
}

TEST_F(DosStreams, AWriteThatFailsLateIsReportedByClose) {
  WriteHost(c_ / "A.TXT", "abc");
  pc::FILE* out = pc::fopen("C:\\A.TXT", "r+b");
  ASSERT_NE(out, nullptr);
  pc::fputc('x', out);
  std::string error;
  ASSERT_TRUE(pc::set_drive_state('C', "ro", error));
  EXPECT_EQ(pc::fclose(out), EOF);  // no handler: the flush fails
  EXPECT_EQ(ReadHost(c_ / "A.TXT"), "abc");
  ASSERT_EQ(pc::machine().trace.critical_errors.size(), 1u);
  EXPECT_EQ(pc::machine().trace.critical_errors[0].code, 0);
  ASSERT_TRUE(pc::set_drive_state('C', "rw", error));
  pc::machine().dos.faults.writes = 1;
  out = pc::fopen("C:\\A.TXT", "wb");
  pc::fputc('y', out);
  EXPECT_EQ(pc::fclose(out), EOF);
  EXPECT_EQ(pc::machine().trace.critical_errors.back().code, 10);
  pc::machine().dos.faults.closes = 1;  // the host takes the bytes, then fails to close the file
  out = pc::fopen("C:\\A.TXT", "wb");
  pc::fputc('z', out);
  EXPECT_EQ(pc::fclose(out), EOF);
  EXPECT_TRUE(pc::machine().dos.streams.empty());
}

TEST_F(DosStreams, FlushAllWritesWhatOpenStreamsHold) {
  pc::FILE* out = pc::fopen("C:\\LEFT.DAT", "wb");
  pc::fputc('z', out);
  EXPECT_EQ(ReadHost(c_ / "LEFT.DAT"), "");
  EXPECT_EQ(pc::flushall(), 1);
  EXPECT_EQ(ReadHost(c_ / "LEFT.DAT"), "z");  // the stream stays open: the machine releases it
}

TEST_F(DosStreams, ExitWritesOpenStreamsAndKeepsTheStatusLowByte) {
  pc::FILE* out = pc::fopen("C:\\LEFT.DAT", "wb");
  pc::fputc('z', out);
  const struct { int status, dos_status; } cases[] = {{-1, 255}, {1, 1}, {0, 0}, {256, 0}, {0x1FE, 0xFE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    try {
      pc::exit(c.status);
    } catch (const pc::ProgramExit& e) {
      EXPECT_EQ(e.status, c.dos_status);
    }
  }
  EXPECT_EQ(ReadHost(c_ / "LEFT.DAT"), "z");
}

TEST_F(DosStreams, HostStreamsAndStandardOutput) {
  const auto path = c_ / "host.bin";
  pc::FILE* out = pc::fwrap_host(std::fopen(path.c_str(), "wb"));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(pc::fwrite("packed", 1, 6, out), 6u);
  EXPECT_EQ(pc::fclose(out), 0);
  pc::FILE* in = pc::fwrap_host(std::fopen(path.c_str(), "rb"));
  char buf[6];
  EXPECT_EQ(pc::fread(buf, 1, 6, in), 6u);
  EXPECT_EQ(std::string(buf, 6), "packed");
  EXPECT_EQ(pc::fclose(in), 0);
  EXPECT_EQ(pc::fwrap_host(nullptr), nullptr);
  pc::puts("line");
  EXPECT_EQ(pc::machine().trace.stdout_text, "line\n");
}

}  // namespace
