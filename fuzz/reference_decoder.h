// A plain decoder of the packed format (a 4-byte length, then LZSS over a 4096-byte ring with an adaptive
// Huffman code for literals and match lengths), read one bit at a time and written for clarity rather than
// speed: the yardstick the installer's decoder is compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

enum class Outcome { no_header, complete, ran_out };

struct Decoded {
  Outcome outcome = Outcome::no_header;
  // Every byte of every item that was read whole: the header's length, a last match's overshoot included.
  // An item that needs bits past the end of the input is not taken.
  std::vector<uint8_t> bytes;
};

// Decodes one packed file as the first file of a run (the ring's last 60 positions hold zeros).
Decoded Decode(const uint8_t* packed, size_t size);

}  // namespace reference
