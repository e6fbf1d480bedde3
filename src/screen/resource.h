// RESOURCE: progress bar, signal sounds and window decoration.
#pragma once

#include <cstdint>

void Balken(int16_t x, int16_t y, int16_t width, int16_t height, int32_t done, int32_t total, int16_t* stand);
void OkSound();
void ErrorSound();
void HinweisSound();

// Window decoration.
void Fensterschatten(int16_t left, int16_t top, int16_t right, int16_t bottom);
void Draw_Tal_Berg(int16_t left, int16_t top, int16_t right, int16_t bottom, char raised);
void DrawTal(int16_t left, int16_t top, int16_t right, int16_t bottom);
void PutPaper(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t fill, int16_t titleBar,
              int16_t closeBox, const char* title);
