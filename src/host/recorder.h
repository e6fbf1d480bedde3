// A person's session in the window, written as a headless script that replays it: every key the
// keyboard model was given, every character a layout typed, every mouse move and button, each at its
// time. This is how a person reports a problem and how it becomes a test.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace host {

class Recorder {
 public:
  // Opens the script file; false with a one-line reason when it cannot be written.
  bool open(const std::string& path, std::string& error);
  bool active() const { return out_.is_open(); }

  void move(uint64_t t_ms, int x, int y);
  void button(uint64_t t_ms, uint16_t mask, bool down);
  void key(uint64_t t_ms, uint8_t scan_code, bool down);
  void character(uint64_t t_ms, uint8_t code, uint8_t scan_code);
  // Writes what is left; false with a reason when the file could not be written whole.
  bool close(std::string& error);

 private:
  std::ostream& at(uint64_t t_ms);

  std::ofstream out_;
  std::string path_;
  uint64_t last_ms_ = 0;
};

}  // namespace host
