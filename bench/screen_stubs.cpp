// The pointer and progress-bar calls of the decoder do nothing in the benchmark: it times the decoder,
// not the drawing.
#include "maus/maus.h"
#include "screen/resource.h"

void ShowMouse(uint8_t) {}
void Balken(int16_t, int16_t, int16_t, int16_t, int32_t, int32_t, int16_t*) {}
