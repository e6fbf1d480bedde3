// RESOURCE: progress bar, signal sounds and window decoration.
#pragma once

#include <cstdint>

void Balken(int16_t x, int16_t y, int16_t width, int16_t height, int32_t done, int32_t total, int16_t* stand);
void OkSound();
void ErrorSound();
void HinweisSound();
