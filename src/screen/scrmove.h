// SCRMOVE: block moves of screen areas inside video memory.
#pragma once

#include <cstdint>

// Moves the block of columns x1..x2 (widened to whole bytes) and rows y1..y2 by dy rows, all four planes.
void ScrScl(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dy);
