#include "host/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/conio.h"
#include "platform/dos.h"
#include "platform/graphics.h"

namespace {

class HeadlessTest : public ::testing::Test {
 protected:
  void Start(const std::string& text, uint64_t grace_ms = 5000) {
    std::string error;
    ASSERT_TRUE(pc::load_default_font(pc::kDefaultFontPath, error)) << error;
    pc::reset_machine();
    pc::Script script;
    ASSERT_TRUE(pc::parse_script(text, script, error)) << error;
    link_ = std::make_unique<host::HeadlessHost>(std::move(script), grace_ms);
    pc::machine().host = link_.get();
  }
  void TearDown() override { pc::machine().host = nullptr; }
  std::unique_ptr<host::HeadlessHost> link_;
};

TEST_F(HeadlessTest, KeysArriveAtTheirVirtualTime) {
  Start("wait 200\nkey x\n");
  const int c = pc::getch();
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(pc::machine().now_ms(), 200u);
}

TEST_F(HeadlessTest, DelayDeliversEventsOnTheWay) {
  Start("wait 10\nmove 30 40\ndown\nwait 20\nup\n");
  pc::delay(15);
  EXPECT_EQ(pc::machine().mouse.x, 30);
  EXPECT_EQ(pc::machine().mouse.held(), 1);
  pc::delay(15);
  EXPECT_EQ(pc::machine().mouse.held(), 0);
  EXPECT_EQ(pc::machine().now_ms(), 30u);
}

TEST_F(HeadlessTest, PollsCostTenMicroseconds) {
  Start("");
  for (int i = 0; i < 1000; ++i) pc::kbhit();
  EXPECT_EQ(pc::machine().now_us, 10'000u);
}

TEST_F(HeadlessTest, StopsTheProgramAfterTheGraceTime) {
  Start("wait 100\n", 50);
  try {
    for (;;) pc::kbhit();
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, 124);
  }
  EXPECT_TRUE(link_->timed_out());
  EXPECT_EQ(pc::machine().now_ms(), 150u);
}

TEST_F(HeadlessTest, ShotWritesTheScreenAsAnIndexedPng) {
  const auto path = std::filesystem::temp_directory_path() / "vlk2_headless_shot.png";
  std::filesystem::remove(path);
  Start("wait 5\nshot " + path.string() + "\n");
  int16_t driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  pc::putpixel(3, 0, 9);
  pc::delay(10);
  ASSERT_TRUE(std::filesystem::exists(path));
  std::ifstream in(path, std::ios::binary);
  char header[8] = {};
  in.read(header, 8);
  EXPECT_EQ(std::string(header + 1, 3), "PNG");
  const host::Frame f = link_->current_frame();
  EXPECT_EQ(f.pixels[3], 9);
  EXPECT_EQ(f.palette[9], pc::machine().vga.rgb_of_color(9));
  std::filesystem::remove(path);
}

TEST_F(HeadlessTest, FrameAfterClosegraphIsTheLastGraphicsScreen) {
  Start("");
  int16_t driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  pc::putpixel(10, 10, 4);
  pc::closegraph();
  pc::machine().vga.set_mode_16_colour();  // whatever text mode does to the planes
  EXPECT_EQ(link_->current_frame().pixels[10 * 640 + 10], 4);
}

}  // namespace
