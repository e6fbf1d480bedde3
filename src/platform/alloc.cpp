// The run-time library's heap on the emulated conventional memory.
#include "platform/alloc.h"

#include <cstring>

#include "platform/dosstdio.h"
#include "platform/dosstdlib.h"
#include "platform/machine.h"

namespace pc {

void* farmalloc(uint32_t bytes) {
  Machine& m = machine();
  const uint32_t lin = m.heap.allocate(bytes);
  return lin ? m.mem.host(lin) : nullptr;
}

void farfree(void* block) {
  if (!block) return;
  Machine& m = machine();
  const int64_t lin = m.mem.linear_of(block);
  if (lin > 0) m.heap.release(static_cast<uint32_t>(lin));
}

void* malloc(size_t bytes) {
  return bytes > 0xFFFF ? nullptr : farmalloc(static_cast<uint32_t>(bytes));
}

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > 0xFFFF / size) return nullptr;
  void* p = malloc(count * size);
  if (p) std::memset(p, 0, count * size);
  return p;
}

void free(void* block) {
  farfree(block);
}

uint32_t farcoreleft() {
  return machine().heap.core_left();
}

// DOS keeps the low byte of the status (exit(-1) ends with 255); open streams are written out first.
void exit(int status) {
  flushall();
  throw ProgramExit{status & 0xFF};
}

}  // namespace pc
