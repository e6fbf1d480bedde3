// The DOS mouse driver (int 33h): reset (0), show and hide with the driver's own visibility counter
// (1, 2), position and buttons (3), graphics pointer shape (9) and mickey-to-pixel ratio (0x0F). The
// pointer is not drawn into video memory: the host draws it over the screen. Instead the driver counts
// every video-memory write that lands inside the visible pointer's 16x16 cell, where a real driver's
// saved background would have gone stale and smeared the screen.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct REGPACK;
class Memory;

class MouseDriver {
 public:
  bool installed = true;  // false: no driver answers the reset
  int16_t x = 0, y = 0;
  uint16_t buttons = 0;  // what function 3 reports
  int visibility = -1;   // the pointer shows while this is 0
  int16_t hot_x = 0, hot_y = 0;
  std::array<uint16_t, 16> screen_mask{};
  std::array<uint16_t, 16> cursor_mask{};
  int16_t mickeys_x = 8, mickeys_y = 16;
  uint64_t overdraw = 0;

  bool visible() const { return installed && visibility >= 0; }
  // Interrupt 0x33 with the function in AX; false for a function the driver model lacks.
  bool interrupt(REGPACK& r, const Memory& mem);
  // Host side.
  void move_to(int x_px, int y_px);
  // The buttons now held. A press is reported by function 3 at least once, even when the button is
  // released again before the program next asks: a click between two polls is not lost.
  void set_buttons(uint16_t mask);
  uint16_t held() const { return held_; }
  // Counts a write of video-memory byte `offset` against the pointer cell.
  void note_video_write(uint16_t offset);

 private:
  void reset_driver();

  uint16_t held_ = 0;    // the buttons held now
  uint16_t unseen_ = 0;  // pressed since function 3 last reported the buttons
};

}  // namespace pc
