// A fresh emulated PC for each test, with a host that only advances the clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"

namespace testing_support {

class PcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(pc::load_default_font(pc::kDefaultFontPath, error)) << error;
    pc::reset_machine(config_);
    pc::machine().host = &host_;
  }
  void TearDown() override { pc::machine().host = nullptr; }

  // Presses and releases a key as the keyboard interrupt would see it.
  static void Tap(uint8_t scan_code, uint8_t modifier = 0) {
    pc::Machine& m = pc::machine();
    if (modifier) m.keyboard.press(m.mem, modifier, m.now_us);
    m.keyboard.press(m.mem, scan_code, m.now_us);
    m.keyboard.release(m.mem, scan_code);
    if (modifier) m.keyboard.release(m.mem, modifier);
  }

  pc::MachineConfig config_;
  pc::ClockOnlyHost host_;
};

}  // namespace testing_support
