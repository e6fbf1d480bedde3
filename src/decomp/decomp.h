// DECOMP: the packed-file decoder (LZSS with an adaptive Huffman code, the LZHUF family).
#pragma once

#include <cstdint>

int16_t Decomp(int16_t x, int16_t y, int16_t width, int16_t height, const char* source, const char* target);
