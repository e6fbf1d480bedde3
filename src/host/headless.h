// The headless host: input from a script in virtual time, screenshots, and a stop after the grace time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/frame.h"
#include "host/script.h"
#include "platform/machine.h"

namespace host {

class HeadlessHost : public pc::HostLink {
 public:
  static constexpr uint64_t kPollUs = 10;

  HeadlessHost(Script script, uint64_t grace_ms);

  void poll() override;
  void sleep(uint32_t ms) override;
  void on_closegraph() override;

  // Called for the script's `drive` commands; returns false with a reason to report.
  std::function<bool(const DriveEvent&, std::string&)> on_drive;

  bool timed_out() const { return timed_out_; }
  // The screen as a screenshot shows it now: the live planes while graphics are on, else the last
  // graphics frame.
  Frame current_frame() const;
  // Problems met while running (a screenshot that could not be written, a refused drive command).
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  void advance_to(uint64_t t_us);
  void deliver(const TimedEvent& e);
  void check_time_out();

  Script script_;
  size_t next_ = 0;
  uint64_t deadline_us_;
  bool timed_out_ = false;
  std::optional<Frame> closed_frame_;
  std::vector<std::string> problems_;
};

}  // namespace host
