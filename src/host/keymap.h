// The window host's keyboard driver for the user's layout. A key that produces a character gives that
// character (in code page 850) with the key's own scan code, as a DOS keyboard driver for that layout
// would; keys without a character (cursor keys, Tab, Enter, Esc, function keys, modifiers) keep their PC
// scan codes and the US BIOS words; Alt+letter and Ctrl+letter follow the letter printed on the key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/recorder.h"
#include "platform/machine.h"

namespace host {

class KeyMap {
 public:
  // A key went down: its PC scan code by position, the character the layout prints on it (lower case;
  // 0 for none), and whether a left Alt or a Ctrl is held without AltGr.
  void key_down(pc::Machine& m, uint8_t position_scan, char32_t printed, bool alt_or_ctrl);
  void key_up(pc::Machine& m, uint8_t position_scan);
  // The layout produced text (UTF-8) for the last key that went down.
  void text(pc::Machine& m, std::string_view utf8);

  // True for the keys that give no character: they go through the US BIOS table.
  static bool is_function_key(uint8_t scan_code);

  // Where the keys and characters given to the keyboard model are written down, if anywhere.
  Recorder* recorder = nullptr;

 private:
  std::array<uint8_t, 128> pressed_as_{};  // the scan code each held key was pressed as; 0: as text
  uint8_t last_text_key_ = 0;
};

// The code points of UTF-8 text; malformed bytes are skipped.
std::u32string decode_utf8(std::string_view utf8);

}  // namespace host
