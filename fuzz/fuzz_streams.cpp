#include "fuzz_streams.h"

#include <cstdio>
#include <cstring>

#include "decomp/decomp.h"
#include "maus/maus.h"
#include "platform/dosstdio.h"
#include "screen/resource.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
};

struct Sink {
  std::vector<uint8_t>* out;
  uint64_t written;
};

bool pointer_hidden = false;
std::vector<BarCall> bars;

}  // namespace

// Every Balken call is bracketed by ShowMouse(0) and ShowMouse(1), and nothing else calls them.
void ShowMouse(uint8_t show) {
  if ((show != 0) != pointer_hidden) __builtin_trap();
  pointer_hidden = show == 0;
}

void Balken(int16_t, int16_t, int16_t, int16_t, int32_t done, int32_t total, int16_t* stand) {
  if (!pointer_hidden || stand == nullptr) __builtin_trap();
  bars.push_back({done, total});
}

const std::vector<BarCall>& BarCalls() {
  return bars;
}

int16_t DecodeInMemory(const uint8_t* packed, size_t size, std::vector<uint8_t>* out, uint64_t& written) {
  Source source{packed, size, 0};
  cookie_io_functions_t in_io{};
  in_io.read = [](void* cookie, char* buf, size_t n) -> ssize_t {
    auto* s = static_cast<Source*>(cookie);
    const size_t k = n < s->size - s->at ? n : s->size - s->at;
    std::memcpy(buf, s->data + s->at, k);
    s->at += k;
    return static_cast<ssize_t>(k);
  };
  Sink sink{out, 0};
  cookie_io_functions_t out_io{};
  out_io.write = [](void* cookie, const char* buf, size_t n) -> ssize_t {
    auto* s = static_cast<Sink*>(cookie);
    if (s->out) s->out->insert(s->out->end(), buf, buf + n);
    s->written += n;
    return static_cast<ssize_t>(n);
  };

  ResetDecomp();
  bars.clear();
  infile = pc::fwrap_host(fopencookie(&source, "rb", in_io));
  outfile = pc::fwrap_host(fopencookie(&sink, "wb", out_io));
  const int16_t result = Decode(25, 424, 112, 5);
  pc::fclose(outfile);
  pc::fclose(infile);
  infile = outfile = nullptr;
  if (pointer_hidden) __builtin_trap();
  written = sink.written;
  return result;
}
