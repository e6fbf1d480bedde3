// Timed input for a machine that runs in virtual time: the mouse, the keyboard and drive changes of a
// script, delivered at their times while the program polls and delays, and a deadline past which the
// program is stopped (status 124), so a loop that never ends cannot hang a run or a test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/script.h"

namespace pc {

class ScriptedInput : public HostLink {
 public:
  static constexpr uint64_t kPollUs = 10;
  static constexpr int kTimeOutStatus = 124;

  // The script's times count from `start_us`; the program is stopped once the clock passes the script's
  // end by `grace_ms`.
  ScriptedInput(Script script, uint64_t grace_ms, uint64_t start_us = 0);

  void poll() override;
  void sleep(uint32_t ms) override;

  // The script's screenshots and drive changes, for the host to carry out. A drive change that is
  // refused gives a reason, kept in problems().
  std::function<void(const ShotEvent&)> on_shot;
  std::function<bool(const DriveEvent&, std::string&)> on_drive;

  bool timed_out() const { return timed_out_; }
  const std::vector<std::string>& problems() const { return problems_; }
  void add_problem(std::string problem) { problems_.push_back(std::move(problem)); }

 private:
  void advance_to(uint64_t t_us);
  void deliver(const TimedEvent& e);
  void check_time_out();

  Script script_;
  size_t next_ = 0;
  uint64_t deadline_us_;
  bool timed_out_ = false;
  std::vector<std::string> problems_;
};

}  // namespace pc
