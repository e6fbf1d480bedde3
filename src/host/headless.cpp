// The headless host.
#include "host/headless.h"

#include <algorithm>
#include <type_traits>

namespace host {

HeadlessHost::HeadlessHost(Script script, uint64_t grace_ms)
    : script_(std::move(script)), deadline_us_(script_.end_us + grace_ms * 1000) {}

void HeadlessHost::poll() {
  advance_to(pc::machine().now_us + kPollUs);
  check_time_out();
}

void HeadlessHost::sleep(uint32_t ms) {
  advance_to(pc::machine().now_us + uint64_t{ms} * 1000);
  check_time_out();
}

void HeadlessHost::on_closegraph() {
  closed_frame_ = capture_frame(pc::machine().vga);
}

Frame HeadlessHost::current_frame() const {
  const pc::Machine& m = pc::machine();
  if (!m.bgi.initialised && closed_frame_) return *closed_frame_;
  return capture_frame(m.vga);
}

// Moves the clock to t_us, delivering every scripted event and key repeat that falls due on the way at
// its own time.
void HeadlessHost::advance_to(uint64_t t_us) {
  pc::Machine& m = pc::machine();
  for (;;) {
    uint64_t next = t_us;
    if (next_ < script_.events.size()) next = std::min(next, script_.events[next_].t_us);
    if (const uint64_t repeat = m.keyboard.next_repeat_us(); repeat != 0) next = std::min(next, repeat);
    m.now_us = std::max(m.now_us, next);
    m.keyboard.tick(m.mem, m.now_us);
    bool delivered = false;
    while (next_ < script_.events.size() && script_.events[next_].t_us <= m.now_us) {
      deliver(script_.events[next_++]);
      delivered = true;
    }
    if (!delivered && m.now_us >= t_us) break;
  }
}

void HeadlessHost::deliver(const TimedEvent& e) {
  pc::Machine& m = pc::machine();
  std::visit(
      [&](const auto& ev) {
        using T = std::decay_t<decltype(ev)>;
        if constexpr (std::is_same_v<T, MoveEvent>) {
          m.mouse.move_to(ev.x, ev.y);
        } else if constexpr (std::is_same_v<T, ButtonEvent>) {
          m.mouse.set_buttons(ev.down ? (m.mouse.buttons | ev.mask) : (m.mouse.buttons & ~ev.mask));
        } else if constexpr (std::is_same_v<T, KeyEvent>) {
          if (ev.down)
            m.keyboard.press(m.mem, ev.scan_code, m.now_us);
          else
            m.keyboard.release(m.mem, ev.scan_code);
        } else if constexpr (std::is_same_v<T, ShotEvent>) {
          std::string error;
          if (!write_png(current_frame(), ev.path, error)) problems_.push_back(error);
        } else if constexpr (std::is_same_v<T, DriveEvent>) {
          std::string error;
          if (!on_drive)
            problems_.push_back("drive " + std::string(1, ev.letter) + ": no such drive");
          else if (!on_drive(ev, error))
            problems_.push_back(error);
        }
      },
      e.what);
}

void HeadlessHost::check_time_out() {
  if (pc::machine().now_us <= deadline_us_) return;
  timed_out_ = true;
  throw pc::ProgramExit{124};
}

}  // namespace host
