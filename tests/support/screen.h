// Screen inspection helpers for tests.
#pragma once

#include "platform/machine.h"

namespace testing_support {

inline int Pixel(int x, int y) {
  return pc::machine().vga.pixel(x, y);
}

// True when every pixel of the inclusive rectangle has colour `color`.
inline bool Filled(int left, int top, int right, int bottom, int color) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (Pixel(x, y) != color) return false;
  return true;
}

}  // namespace testing_support
