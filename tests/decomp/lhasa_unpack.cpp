#include "decomp/lhasa_unpack.h"

#include <lha_decoder.h>

#include <algorithm>
#include <cstring>

std::vector<uint8_t> LhasaUnpack(const std::vector<uint8_t>& packed, std::optional<size_t> length) {
  if (packed.size() < 4) return {};
  struct Source {
    const uint8_t* at;
    size_t left;
  } source{packed.data() + 4, packed.size() - 4};
  const size_t total =
      length.value_or(packed[0] | packed[1] << 8 | packed[2] << 16 | static_cast<size_t>(packed[3]) << 24);
  auto read = [](void* buf, size_t len, void* data) -> size_t {
    auto* s = static_cast<Source*>(data);
    const size_t n = std::min(len, s->left);
    std::memcpy(buf, s->at, n);
    s->at += n;
    s->left -= n;
    return n;
  };
  std::vector<uint8_t> out(total);
  LHADecoder* decoder =
      lha_decoder_new(lha_decoder_for_name(const_cast<char*>("-lh1-")), read, &source, total);
  size_t done = 0;
  while (done < total) {
    const size_t n = lha_decoder_read(decoder, out.data() + done, total - done);
    if (n == 0) break;
    done += n;
  }
  lha_decoder_free(decoder);
  out.resize(done);
  return out;
}
