// What the program took from Borland's dos.h: the software-interrupt call with its register pack, far
// pointer helpers, memory and port access, the speaker and delay, and interrupt masking.
#pragma once

#include <cstdint>

namespace pc {

struct REGPACK {
  uint16_t r_ax = 0, r_bx = 0, r_cx = 0, r_dx = 0;
  uint16_t r_bp = 0, r_si = 0, r_di = 0, r_ds = 0, r_es = 0, r_flags = 0;
};
inline constexpr uint16_t kCarryFlag = 0x0001;

// Raises software interrupt `intno` with the registers of `regs` and stores the registers and flags
// that the service leaves back into it.
void intr(int intno, REGPACK* regs);

// Far pointers: host pointers into conventional memory (see memory.h). A far pointer into the video
// window at segment 0xA000 is refused (std::logic_error): video memory is reached with peekb/pokeb.
void* MK_FP(uint16_t seg, uint16_t off);
uint16_t FP_SEG(const void* p);
uint16_t FP_OFF(const void* p);

uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peek(uint16_t seg, uint16_t off);
void poke(uint16_t seg, uint16_t off, uint16_t value);

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
void outport(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1

void disable();
void enable();

void sound(uint16_t hz);
void nosound();
void delay(uint16_t ms);

}  // namespace pc
