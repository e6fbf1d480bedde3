// Any input: our packer's output unpacks to the input with our decoder and with liblhasa's -lh1-
// decoder.
#include <lha_decoder.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_streams.h"
#include "lzhuf/pack.h"

namespace {

std::vector<uint8_t> LhasaUnpack(const std::vector<uint8_t>& packed, size_t length) {
  struct Source {
    const uint8_t* at;
    size_t left;
  } source{packed.data() + 4, packed.size() - 4};
  auto read = [](void* buf, size_t len, void* data) -> size_t {
    auto* s = static_cast<Source*>(data);
    const size_t n = std::min(len, s->left);
    std::memcpy(buf, s->at, n);
    s->at += n;
    s->left -= n;
    return n;
  };
  std::vector<uint8_t> out(length);
  LHADecoder* decoder =
      lha_decoder_new(lha_decoder_for_name(const_cast<char*>("-lh1-")), read, &source, length);
  size_t done = 0;
  while (done < length) {
    const size_t n = lha_decoder_read(decoder, out.data() + done, length - done);
    if (n == 0) break;
    done += n;
  }
  lha_decoder_free(decoder);
  out.resize(done);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  const std::vector<uint8_t> packed = lzhuf::pack(input);
  std::vector<uint8_t> out;
  uint64_t written = 0;
  if (DecodeInMemory(packed.data(), packed.size(), &out, written) != 0 || out != input) __builtin_trap();
  if (size > 0 && LhasaUnpack(packed, size) != input) __builtin_trap();
  return 0;
}
