// Interim file streams straight on host paths, until the DOS drive layer serves them.
#include <cstdio>
#include <string>

#include "platform/dosstdio.h"
#include "platform/machine.h"

namespace pc {

struct FILE {
  std::FILE* host = nullptr;
};

FILE* fopen(const char* path, const char* mode) {
  std::FILE* f = std::fopen(path, mode);
  return f ? new FILE{f} : nullptr;
}

FILE* fwrap_host(std::FILE* host) { return host ? new FILE{host} : nullptr; }

int fclose(FILE* stream) {
  const int r = std::fclose(stream->host);
  delete stream;
  return r == 0 ? 0 : EOF;
}

int fgetc(FILE* stream) { return std::fgetc(stream->host); }
int fputc(int c, FILE* stream) { return std::fputc(c, stream->host); }
size_t fread(void* b, size_t s, size_t n, FILE* stream) { return std::fread(b, s, n, stream->host); }
size_t fwrite(const void* b, size_t s, size_t n, FILE* stream) { return std::fwrite(b, s, n, stream->host); }
int ferror(FILE* stream) { return std::ferror(stream->host); }

int puts(const char* text) {
  machine().trace.stdout_text += text;
  machine().trace.stdout_text += '\n';
  return 0;
}

}  // namespace pc
