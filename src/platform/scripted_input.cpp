// Timed input in virtual time.
#include "platform/scripted_input.h"

#include <algorithm>
#include <type_traits>

namespace pc {

ScriptedInput::ScriptedInput(Script script, uint64_t grace_ms, uint64_t start_us)
    : script_(std::move(script)), deadline_us_(start_us + script_.end_us + grace_ms * 1000) {
  for (auto& e : script_.events) e.t_us += start_us;
}

void ScriptedInput::poll() {
  advance_to(machine().now_us + kPollUs);
  check_time_out();
}

void ScriptedInput::sleep(uint32_t ms) {
  advance_to(machine().now_us + uint64_t{ms} * 1000);
  check_time_out();
}

// Moves the clock to t_us, delivering every scripted event and key repeat that falls due on the way at
// its own time.
void ScriptedInput::advance_to(uint64_t t_us) {
  Machine& m = machine();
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

void ScriptedInput::deliver(const TimedEvent& e) {
  Machine& m = machine();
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
        } else if constexpr (std::is_same_v<T, CharEvent>) {
          m.keyboard.type(m.mem, ev.scan_code, ev.character);
        } else if constexpr (std::is_same_v<T, ShotEvent>) {
          if (on_shot) on_shot(ev);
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

void ScriptedInput::check_time_out() {
  if (machine().now_us <= deadline_us_) return;
  timed_out_ = true;
  throw ProgramExit{kTimeOutStatus};
}

}  // namespace pc
