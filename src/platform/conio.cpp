// Keyboard input of the run-time library: kbhit and getch go through DOS to int 16h; ungetch holds one
// character in the library itself; bioskey talks to int 16h directly.
#include "platform/conio.h"

#include "platform/bios.h"
#include "platform/machine.h"

namespace pc {

int kbhit() {
  Machine& m = machine();
  m.poll();
  m.keyboard.tick(m.mem, m.now_us);
  return m.keyboard.ungot || m.keyboard.pending_scan || !m.keyboard.buffer_empty(m.mem);
}

int getch() {
  Machine& m = machine();
  Keyboard& kb = m.keyboard;
  if (kb.ungot) {
    const int c = *kb.ungot;
    kb.ungot.reset();
    return c;
  }
  if (kb.pending_scan) {  // DOS hands out an extended key's scan code on the next call
    const int c = *kb.pending_scan;
    kb.pending_scan.reset();
    return c;
  }
  while (!kbhit()) {
  }
  const uint16_t word = kb.take_word(m.mem);
  const uint8_t ch = static_cast<uint8_t>(word);
  if (ch == 0) kb.pending_scan = static_cast<uint8_t>(word >> 8);
  return ch;
}

int ungetch(int c) {
  Keyboard& kb = machine().keyboard;
  if (kb.ungot) return EOF_CHAR;
  kb.ungot = static_cast<uint8_t>(c);
  return c & 0xFF;
}

int bioskey(int cmd) {
  Machine& m = machine();
  m.poll();
  switch (cmd) {
    case 0:
      while (m.keyboard.buffer_empty(m.mem)) m.poll();
      return m.keyboard.take_word(m.mem);
    case 1:
      return m.keyboard.buffer_empty(m.mem) ? 0 : m.mem.read16(0x400 + m.mem.read16(0x41A));
    default:
      return m.keyboard.shift_flags();
  }
}

}  // namespace pc
