// Scripted input: one command a line (wait, move, down, up, click, key, keydown, keyup, type, char, shot,
// drive), turned into
// a timeline of input events in virtual time. The headless host reads it from --script; unit tests give
// it inline to drive interactive code.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace pc {

struct MoveEvent {
  int x = 0, y = 0;
};
struct ButtonEvent {
  uint16_t mask = 1;  // 1 left, 2 right, 4 middle
  bool down = true;
};
struct KeyEvent {
  uint8_t scan_code = 0;
  bool down = true;
};
// A key of another keyboard layout: the driver stores scan_code * 256 + character.
struct CharEvent {
  uint8_t character = 0;
  uint8_t scan_code = 0;
};
struct ShotEvent {
  std::string path;
};
struct DriveEvent {
  char letter = 'A';
  std::string state;
};

struct TimedEvent {
  uint64_t t_us = 0;
  std::variant<MoveEvent, ButtonEvent, KeyEvent, CharEvent, ShotEvent, DriveEvent> what;
};

// The longest a script may run, and the longest wait after its end: far beyond any real session, and
// small enough that no sum of times can wrap around.
inline constexpr uint64_t kMaxScriptMs = 0xFFFFFFFF;

struct Script {
  std::vector<TimedEvent> events;  // in time order
  uint64_t end_us = 0;             // the time after the last command
};

// Parses a script. On a line that cannot be read returns false with `error` naming the line.
bool parse_script(const std::string& text, Script& script, std::string& error);

}  // namespace pc
