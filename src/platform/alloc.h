// What the program took from Borland's alloc.h and stdlib.h for memory: the near and far heap, which
// here are one heap in conventional memory (size set by --heap), and the free far-heap figure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

void* malloc(size_t bytes);
void* calloc(size_t count, size_t size);
void free(void* block);
void* farmalloc(uint32_t bytes);
void farfree(void* block);
uint32_t farcoreleft();

}  // namespace pc
