// State of the graphics library (see graphics.h): what initgraph set up and the current drawing settings.
#pragma once

#include <cstdint>

#include "platform/graphics.h"

namespace pc {

enum class Adapter { vga, ega, none };

struct BgiState {
  bool initialised = false;
  int16_t result = grOk;  // graphresult(): cleared when read
  int16_t driver = 0;
  int16_t mode = 0;
  int16_t color = 15;
  int16_t fill_pattern = SOLID_FILL;
  int16_t fill_color = 15;
  int16_t write_mode = COPY_PUT;
  int16_t line_style = SOLID_LINE;
  uint16_t line_pattern = 0xFFFF;
  int16_t thickness = NORM_WIDTH;
  textsettingstype text{};
};

}  // namespace pc
