// Recording stand-ins for the pointer and progress-bar calls the decoder makes (ShowMouse, Balken), so
// the decoder tests need neither the toolkit nor the screen.
#pragma once

#include <cstdint>
#include <vector>

struct ScreenCall {
  enum class Kind { show_mouse, balken };
  Kind kind = Kind::show_mouse;
  uint8_t show = 0;  // ShowMouse's argument
  int16_t x = 0, y = 0, width = 0, height = 0;
  int32_t done = 0, total = 0;
  int16_t stand = 0;  // the bar state as the call found it
};

// Every call since the last clear, in order. The fake Balken leaves `done` in the bar state.
std::vector<ScreenCall>& ScreenCalls();
