// The PC speaker (timer channel 2 gating the speaker) and the run-time library's delay(). Every tone is
// recorded with its start time, frequency and length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

struct Trace;

class Speaker {
 public:
  void sound(uint16_t hz, uint64_t now_us, Trace& trace);
  void nosound(uint64_t now_us, Trace& trace);
  uint16_t tone_hz() const { return hz_; }

 private:
  uint16_t hz_ = 0;
  uint64_t started_us_ = 0;
  std::size_t event_ = 0;
};

}  // namespace pc
