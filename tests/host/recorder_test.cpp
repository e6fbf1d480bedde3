// A recorded session reads back as the script of the same input.
#include "host/recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/keyboard.h"
#include "platform/script.h"

namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RecorderTest, ASessionReadsBackAsTheSameTimedInput) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "vlk2_recorder_session.txt";
  host::Recorder rec;
  std::string error;
  ASSERT_TRUE(rec.open(path, error)) << error;
  rec.move(100, 484, 54);
  rec.button(160, 1, true);
  rec.button(220, 1, false);
  rec.key(500, pc::scan::kAlt, true);
  rec.key(520, 0x1F, true);  // s
  rec.key(560, 0x1F, false);
  rec.key(580, pc::scan::kAlt, false);
  rec.character(900, 0x3A, 0x34);  // a ':' typed on another layout
  rec.button(950, 2, true);
  ASSERT_TRUE(rec.close(error)) << error;

  pc::Script s;
  ASSERT_TRUE(pc::parse_script(Slurp(path), s, error)) << error;
  std::vector<std::string> got;
  for (const auto& e : s.events) {
    std::ostringstream line;
    line << e.t_us / 1000 << " ";
    std::visit(
        [&](const auto& ev) {
          using T = std::decay_t<decltype(ev)>;
          if constexpr (std::is_same_v<T, pc::MoveEvent>) line << "move " << ev.x << "," << ev.y;
          if constexpr (std::is_same_v<T, pc::ButtonEvent>)
            line << "button " << ev.mask << (ev.down ? " down" : " up");
          if constexpr (std::is_same_v<T, pc::KeyEvent>)
            line << "key " << int{ev.scan_code} << (ev.down ? " down" : " up");
          if constexpr (std::is_same_v<T, pc::CharEvent>)
            line << "char " << int{ev.character} << "," << int{ev.scan_code};
        },
        e.what);
    got.push_back(line.str());
  }
  const std::vector<std::string> expected = {
      "100 move 484,54", "160 button 1 down", "220 button 1 up", "500 key 56 down", "520 key 31 down",
      "560 key 31 up",   "580 key 56 up",     "900 char 58,52",  "930 key 52 up",   "950 button 2 down",
  };
  EXPECT_EQ(got, expected);
  std::filesystem::remove(path);
}

TEST(RecorderTest, AFileThatCannotBeWrittenIsRefusedAtOnce) {
  host::Recorder rec;
  std::string error;
  EXPECT_FALSE(rec.open("/nonexistent-folder/session.txt", error));
  EXPECT_EQ(error.rfind("cannot write the record file /nonexistent-folder/session.txt: ", 0), 0u) << error;
  EXPECT_FALSE(rec.active());
}

}  // namespace
