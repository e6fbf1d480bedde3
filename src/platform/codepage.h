// Code page 850, the character set of the PC's font (and so of every text the program shows): the
// character code that a DOS keyboard driver stores for a typed character.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

// The code page 850 code of Unicode character `c`, or nothing when the code page lacks it. Control
// characters keep their codes.
std::optional<uint8_t> cp850_from_unicode(char32_t c);

}  // namespace pc
