#include "platform/critical_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dir.h"
#include "platform/dos_config.h"
#include "platform/dosdisk.h"
#include "platform/io.h"
#include "support/dos_fixture.h"

namespace {

namespace fs = std::filesystem;

// What the test's handler does: the choices it makes in turn (through hardresume or by returning them),
// something to do while it "shows its window", and what DOS called it with.
struct HandlerScript {
  std::vector<int> choices;
  bool use_hardresume = true;
  std::function<void()> while_shown;
  std::vector<std::pair<int, int>> calls;  // errval, ax
};
HandlerScript* g_script = nullptr;

int Handler(int errval, int ax, int, int) {
  HandlerScript& s = *g_script;
  s.calls.emplace_back(errval, ax);
  if (s.while_shown) s.while_shown();
  const int choice = s.choices.at(s.calls.size() - 1);
  if (s.use_hardresume) pc::hardresume(choice);
  return choice;
}

class CriticalErrors : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    a_ = Mount('A');
    WriteHost(a_ / "file.txt", "contents");
    g_script = &script_;
    pc::harderr(Handler);
  }
  void TearDown() override {
    g_script = nullptr;
    DosTest::TearDown();
  }
  static void SetState(const char* state) {
    std::string error;
    ASSERT_TRUE(pc::set_drive_state('A', state, error)) << error;
  }
  static std::vector<int> Choices() {
    std::vector<int> out;
    for (const auto& e : pc::machine().trace.critical_errors) out.push_back(e.choice);
    return out;
  }

  HandlerScript script_;
  fs::path a_;
};

TEST_F(CriticalErrors, RetryAfterTheDriveIsMadeReadyRepeatsTheOperation) {
  SetState("notready");
  script_.choices = {1, 1};
  int shown = 0;
  script_.while_shown = [&] {
    pc::machine().now_us += 700'000;      // the window waits for the user
    if (++shown == 2) SetState("ready");  // the script's "drive A ready" meanwhile
  };
  pc::machine().now_us = 5'000'000;
  const int h = pc::open("A:\\FILE.TXT", pc::O_RDONLY);
  ASSERT_GE(h, 0);
  char buf[8];
  EXPECT_EQ(pc::read(h, buf, sizeof buf), 8);
  ASSERT_EQ(script_.calls.size(), 2u);
  EXPECT_EQ(script_.calls[0].first, 2);
  EXPECT_EQ(script_.calls[0].second, 0x3C00);  // Fail, Retry, Ignore allowed; read; directory; drive A
  const auto& rec = pc::machine().trace.critical_errors;
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].t_ms, 5000u);  // when the error was raised
  EXPECT_EQ(rec[1].t_ms, 5700u);
  EXPECT_EQ(rec[0].code, 2);
  EXPECT_EQ(rec[0].drive, 'A');
  EXPECT_EQ(rec[0].choice, 1);
}

// Each condition with each answer: Retry after the condition is cleared, Ignore, Fail.
struct Condition {
  const char* name;
  int code;
  std::function<void()> raise;  // makes the next operation meet the condition
  std::function<void()> clear;  // what the user fixes before Retry
  std::function<int()> operation;
  std::function<void(int result)> after_retry, after_ignore, after_fail;
};

TEST_F(CriticalErrors, EachConditionObeysRetryIgnoreAndFail) {
  const auto contents = [this] { return ReadHost(a_ / "file.txt"); };
  auto write_one = [] {
    const int h = pc::open("A:\\FILE.TXT", pc::O_RDWR);
    const int n = pc::write(h, "X", 1);
    pc::close(h);
    return n;
  };
  std::string got;
  auto read_all = [&got] {
    const int h = pc::open("A:\\FILE.TXT", pc::O_RDONLY);
    char buf[16] = {};
    const int n = pc::read(h, buf, sizeof buf);
    got.assign(buf, n > 0 ? size_t(n) : 0);
    pc::close(h);
    return n;
  };
  const Condition conditions[] = {
      {"not ready", 2, [] { SetState("notready"); }, [] { SetState("ready"); },
       [] { return pc::open("A:\\FILE.TXT", pc::O_RDONLY); }, [](int r) { EXPECT_GE(r, 0); },
       [](int r) {
         EXPECT_EQ(r, -1);
         EXPECT_EQ(pc::doserrno(), 2);
       },
       [](int r) {
         EXPECT_EQ(r, -1);
         EXPECT_EQ(pc::doserrno(), 0x53);
       }},
      {"write protected", 0, [] { SetState("ro"); }, [] { SetState("rw"); },
       [] { return pc::_creat("A:\\NEW.TXT", pc::FA_ARCH); },
       [this](int r) {
         EXPECT_GE(r, 0);
         EXPECT_TRUE(fs::exists(a_ / "NEW.TXT"));
       },
       [this](int r) {
         EXPECT_GE(r, 0);  // DOS carries on with a file that never reached the disk
         SetState("rw");
         EXPECT_EQ(pc::write(r, "abc", 3), 3);
         EXPECT_FALSE(fs::exists(a_ / "NEW.TXT"));
       },
       [this](int r) {
         EXPECT_EQ(r, -1);
         EXPECT_FALSE(fs::exists(a_ / "NEW.TXT"));
       }},
      {"write fault", 10, [] { pc::machine().dos.faults.writes = 1; }, [] {}, write_one,
       [&](int r) {
         EXPECT_EQ(r, 1);
         EXPECT_EQ(contents(), "Xontents");
       },
       [&](int r) {
         EXPECT_EQ(r, 1);
         EXPECT_EQ(contents(), "contents");
       },
       [&](int r) {
         EXPECT_EQ(r, -1);
         EXPECT_EQ(contents(), "contents");
       }},
      {"read fault", 11, [] { pc::machine().dos.faults.reads = 1; }, [] {}, read_all,
       [&](int r) {
         EXPECT_EQ(r, 8);
         EXPECT_EQ(got, "contents");
       },
       [&](int r) {
         EXPECT_EQ(r, 8);
         EXPECT_EQ(got, std::string(8, '\0'));
       },
       [&](int r) { EXPECT_EQ(r, -1); }},
  };
  for (const auto& c : conditions) {
    for (const int choice : {1, 0, 3}) {
      SCOPED_TRACE(std::string(c.name) + " choice " + std::to_string(choice));
      for (int h = 5; h < 20; ++h) pc::close(h);
      fs::remove(a_ / "NEW.TXT");
      WriteHost(a_ / "file.txt", "contents");
      pc::machine().trace.critical_errors.clear();
      script_ = HandlerScript{};
      script_.choices = {choice};
      if (choice == 1) script_.while_shown = c.clear;
      c.raise();
      const int r = c.operation();
      (choice == 1 ? c.after_retry : choice == 0 ? c.after_ignore : c.after_fail)(r);
      c.clear();
      ASSERT_EQ(script_.calls.size(), 1u);
      EXPECT_EQ(script_.calls[0].first, c.code);
      EXPECT_EQ(pc::machine().trace.critical_errors.front().code, c.code);
      EXPECT_EQ(Choices(), std::vector<int>{choice});
    }
  }
}

TEST_F(CriticalErrors, WriteProtectionStopsEveryKindOfChange) {
  fs::create_directory(a_ / "dir");
  const int h = pc::open("A:\\FILE.TXT", pc::O_RDWR);  // opening is no write yet
  ASSERT_GE(h, 0);
  SetState("ro");
  pc::ftime stamp;
  const std::function<int()> changes[] = {
      [h] { return pc::write(h, "x", 1); },
      [] { return pc::_creat("A:\\FILE.TXT", pc::FA_ARCH); },
      [] { return pc::open("A:\\NEW.TXT", pc::O_WRONLY | pc::O_CREAT); },
      [] { return pc::unlink("A:\\FILE.TXT"); },
      [] { return pc::mkdir("A:\\NEWDIR"); },
      [] { return pc::_chmod("A:\\FILE.TXT", 1, pc::FA_RDONLY); },
      [h, &stamp] { return pc::setftime(h, &stamp); },
  };
  script_.choices.assign(std::size(changes), 3);
  for (const auto& change : changes) EXPECT_EQ(change(), -1);
  ASSERT_EQ(script_.calls.size(), std::size(changes));
  for (const auto& [errval, ax] : script_.calls) {
    EXPECT_EQ(errval, 0);
    EXPECT_TRUE(ax & 0x0100) << "a write";
  }
  EXPECT_EQ(ReadHost(a_ / "file.txt"), "contents");
  EXPECT_FALSE(fs::exists(a_ / "NEWDIR"));
  EXPECT_FALSE(fs::exists(a_ / "NEW.TXT"));
  char buf[8];
  EXPECT_EQ(pc::read(h, buf, sizeof buf), 8);  // reading a write-protected disk is fine
  EXPECT_EQ(script_.calls.size(), std::size(changes));
}

TEST_F(CriticalErrors, NotReadyStopsEveryAccess) {
  fs::create_directory(a_ / "dir");
  SetState("notready");
  pc::ffblk block;
  pc::dfree space;
  const std::function<int()> accesses[] = {
      [] { return pc::access("A:\\FILE.TXT", 0); },
      [&block] { return pc::findfirst("A:\\*.*", &block, 0); },
      [] { return pc::chdir("A:\\DIR"); },
      [] { return pc::mkdir("A:\\NEWDIR"); },
      [] { return pc::_chmod("A:\\FILE.TXT", 0); },
      [&space] {
        pc::getdfree(1, &space);
        return space.df_sclus == 0xFFFF ? -1 : 0;
      },
  };
  script_.choices.assign(std::size(accesses), 3);
  for (const auto& access : accesses) EXPECT_EQ(access(), -1);
  ASSERT_EQ(script_.calls.size(), std::size(accesses));
  for (const auto& call : script_.calls) EXPECT_EQ(call.first, 2);
  char cwd[80];
  EXPECT_STREQ(pc::getcwd(cwd, sizeof cwd), "A:\\");  // no disk access
  EXPECT_EQ(pc::setdisk(0), 26);
}

TEST_F(CriticalErrors, WithoutAHandlerTheOperationFails) {
  pc::harderr(nullptr);
  SetState("notready");
  EXPECT_EQ(pc::open("A:\\FILE.TXT", pc::O_RDONLY), -1);
  EXPECT_EQ(pc::doserrno(), 0x53);
  EXPECT_EQ(Choices(), std::vector<int>{3});
}

TEST_F(CriticalErrors, ReturnValueOfTheHandlerIsTheChoiceAndAbortEndsTheProgram) {
  script_.use_hardresume = false;
  script_.choices = {3, 2};
  SetState("notready");
  EXPECT_EQ(pc::open("A:\\FILE.TXT", pc::O_RDONLY), -1);
  try {
    pc::open("A:\\FILE.TXT", pc::O_RDONLY);
    ADD_FAILURE() << "Abort returned";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, pc::kAbortExitStatus);
  }
  EXPECT_EQ(Choices(), (std::vector<int>{3, 2}));
}

TEST_F(CriticalErrors, ACriticalErrorInsideTheHandlerFailsWithoutAskingAgain) {
  SetState("notready");
  int inner = 0;
  script_.choices = {3};
  script_.while_shown = [&inner] { inner = pc::access("A:\\FILE.TXT", 0); };
  EXPECT_EQ(pc::open("A:\\FILE.TXT", pc::O_RDONLY), -1);
  EXPECT_EQ(inner, -1);
  EXPECT_EQ(script_.calls.size(), 1u);
  EXPECT_EQ(Choices(), (std::vector<int>{3, 3}));
}

TEST_F(CriticalErrors, HardresumeOutsideAHandlerIsAnError) {
  EXPECT_THROW(pc::hardresume(1), std::logic_error);
}

}  // namespace
