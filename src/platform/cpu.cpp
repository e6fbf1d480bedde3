// The CPU's view of the machine: far pointers, memory and I/O port access, the interrupt flag. The
// video window 0xA0000-0xAFFFF goes to the VGA adapter, everything else to conventional memory.
#include <stdexcept>

#include "platform/dos.h"
#include "platform/machine.h"

namespace pc {
namespace {

constexpr uint32_t kVideoWindow = 0xA0000, kVideoWindowEnd = 0xB0000;

uint8_t read_byte(uint32_t lin) {
  Machine& m = machine();
  if (lin >= kVideoWindow && lin < kVideoWindowEnd)
    return m.vga.read(static_cast<uint16_t>(lin - kVideoWindow));
  return m.mem.read8(lin);
}

void write_byte(uint32_t lin, uint8_t v) {
  Machine& m = machine();
  if (lin >= kVideoWindow && lin < kVideoWindowEnd) {
    m.vga.write(static_cast<uint16_t>(lin - kVideoWindow), v);
    return;
  }
  m.mem.write8(lin, v);
}

}  // namespace

// Video memory is not plain memory: a host pointer would bypass the map mask and the latches. The
// program reaches it through peekb/pokeb, which go through the adapter.
void* MK_FP(uint16_t seg, uint16_t off) {
  const uint32_t lin = linear(seg, off);
  if (lin >= kVideoWindow && lin < kVideoWindowEnd) {
    machine().note_unsupported("far pointer into video memory");
    throw std::logic_error("MK_FP into video memory: use peekb/pokeb, which go through the VGA adapter");
  }
  return machine().mem.host(lin);
}

uint16_t FP_SEG(const void* p) {
  const int64_t lin = machine().mem.linear_of(p);
  return lin < 0 ? 0 : static_cast<uint16_t>(lin >> 4);
}

uint16_t FP_OFF(const void* p) {
  const int64_t lin = machine().mem.linear_of(p);
  return lin < 0 ? 0 : static_cast<uint16_t>(lin & 15);
}

uint8_t peekb(uint16_t seg, uint16_t off) {
  return read_byte(linear(seg, off));
}
void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
  write_byte(linear(seg, off), value);
}
uint16_t peek(uint16_t seg, uint16_t off) {
  return static_cast<uint16_t>(peekb(seg, off) | peekb(seg, static_cast<uint16_t>(off + 1)) << 8);
}
void poke(uint16_t seg, uint16_t off, uint16_t value) {
  pokeb(seg, off, static_cast<uint8_t>(value));
  pokeb(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t inportb(uint16_t port) {
  Machine& m = machine();
  if (port == 0x60) {  // keyboard controller data: the last make or break code
    m.poll();
    return m.keyboard.port60();
  }
  return m.vga.in_port(port);
}

void outportb(uint16_t port, uint8_t value) {
  machine().vga.out_port(port, value);
}

void outport(uint16_t port, uint16_t value) {
  outportb(port, static_cast<uint8_t>(value));
  outportb(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

// Nothing interrupts the program asynchronously here: input arrives only at polls.
void disable() {}
void enable() {}

}  // namespace pc
