// DOS mouse driver, interrupt 33h.
#include "platform/mouse.h"

#include <algorithm>

#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace pc {
namespace {

// The driver's default graphics pointer: an arrow with its hot spot at the tip.
constexpr std::array<uint16_t, 16> kDefaultScreenMask = {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF,
                                                         0x00FF, 0x007F, 0x003F, 0x001F, 0x01FF, 0x10FF,
                                                         0x30FF, 0xF87F, 0xF87F, 0xFC3F};
constexpr std::array<uint16_t, 16> kDefaultCursorMask = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00,
                                                         0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600,
                                                         0x0600, 0x0300, 0x0300, 0x0000};

}  // namespace

void MouseDriver::reset_driver() {
  x = kScreenWidth / 2;
  y = kScreenHeight / 2;
  visibility = -1;
  hot_x = hot_y = 0;
  screen_mask = kDefaultScreenMask;
  cursor_mask = kDefaultCursorMask;
  mickeys_x = 8;
  mickeys_y = 16;
  unseen_ = 0;
  buttons = held_;
}

bool MouseDriver::interrupt(REGPACK& r, const Memory& mem) {
  if (!installed) return true;  // nothing hooks int 33h: the vector points at an IRET
  switch (r.r_ax) {
    case 0x00:  // reset driver and read status
      reset_driver();
      r.r_ax = 0xFFFF;
      r.r_bx = 2;
      break;
    case 0x01:  // show pointer
      if (visibility < 0) ++visibility;
      break;
    case 0x02:  // hide pointer
      --visibility;
      break;
    case 0x03:  // position and button status
      r.r_bx = buttons;
      unseen_ = 0;
      buttons = held_;
      r.r_cx = static_cast<uint16_t>(x);
      r.r_dx = static_cast<uint16_t>(y);
      break;
    case 0x09: {  // graphics pointer shape: hot spot in BX, CX; 32 mask words at ES:DX
      hot_x = static_cast<int16_t>(r.r_bx);
      hot_y = static_cast<int16_t>(r.r_cx);
      const uint32_t base = linear(r.r_es, r.r_dx);
      for (int i = 0; i < 16; ++i) {
        screen_mask[i] = mem.read16(base + 2 * i);
        cursor_mask[i] = mem.read16(base + 32 + 2 * i);
      }
      break;
    }
    case 0x0F:  // mickey-to-pixel ratio
      mickeys_x = static_cast<int16_t>(r.r_cx);
      mickeys_y = static_cast<int16_t>(r.r_dx);
      break;
    default:
      return false;
  }
  return true;
}

void MouseDriver::set_buttons(uint16_t mask) {
  unseen_ |= mask & ~held_;
  held_ = mask;
  buttons = held_ | unseen_;
}

void MouseDriver::move_to(int x_px, int y_px) {
  x = static_cast<int16_t>(std::clamp(x_px, 0, kScreenWidth - 1));
  y = static_cast<int16_t>(std::clamp(y_px, 0, kScreenHeight - 1));
}

void MouseDriver::note_video_write(uint16_t offset) {
  const int row = offset / kBytesPerRow;
  const int col = (offset % kBytesPerRow) * 8;
  const int left = x - hot_x, top = y - hot_y;
  if (row >= top && row < top + 16 && col + 7 >= left && col < left + 16) ++overdraw;
}

}  // namespace pc
