// The session recorder.
#include "host/recorder.h"

#include <cerrno>
#include <cstring>

#include "platform/keyboard.h"

namespace host {
namespace {

const char* button_name(uint16_t mask) {
  switch (mask) {
    case 2:
      return "right";
    case 4:
      return "middle";
    default:
      return "left";
  }
}

}  // namespace

bool Recorder::open(const std::string& path, std::string& error) {
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = "cannot write the record file " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  out_ << "# vlk2-setup session, recorded in the window; replay with --headless --script\n";
  return true;
}

// Starts a line at time t_ms: a wait for the time since the last line first.
std::ostream& Recorder::at(uint64_t t_ms) {
  if (t_ms > last_ms_) {
    out_ << "wait " << t_ms - last_ms_ << "\n";
    last_ms_ = t_ms;
  }
  return out_;
}

void Recorder::move(uint64_t t_ms, int x, int y) {
  if (active()) at(t_ms) << "move " << x << " " << y << "\n";
}

void Recorder::button(uint64_t t_ms, uint16_t mask, bool down) {
  if (active()) at(t_ms) << (down ? "down " : "up ") << button_name(mask) << "\n";
}

void Recorder::key(uint64_t t_ms, uint8_t scan_code, bool down) {
  const std::string name = pc::name_of_key(scan_code);
  if (active() && !name.empty()) at(t_ms) << (down ? "keydown " : "keyup ") << name << "\n";
}

void Recorder::character(uint64_t t_ms, uint8_t code, uint8_t scan_code) {
  if (active()) at(t_ms) << "char " << int{code} << " " << int{scan_code} << "\n";
}

bool Recorder::close(std::string& error) {
  if (!active()) return true;
  out_.close();
  if (!out_) {
    error = "cannot write the record file " + path_;
    return false;
  }
  return true;
}

}  // namespace host
