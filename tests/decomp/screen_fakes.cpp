#include "screen_fakes.h"

#include "maus/maus.h"
#include "screen/resource.h"

std::vector<ScreenCall>& ScreenCalls() {
  static std::vector<ScreenCall> calls;
  return calls;
}

void ShowMouse(uint8_t show) {
  ScreenCall call;
  call.show = show;
  ScreenCalls().push_back(call);
}

void Balken(int16_t x, int16_t y, int16_t width, int16_t height, int32_t done, int32_t total,
            int16_t* stand) {
  ScreenCall call;
  call.kind = ScreenCall::Kind::balken;
  call.x = x;
  call.y = y;
  call.width = width;
  call.height = height;
  call.done = done;
  call.total = total;
  call.stand = *stand;
  ScreenCalls().push_back(call);
  *stand = static_cast<int16_t>(done);
}
