// Any script text: the reader either refuses it naming a line of the text, or gives events in time order
// that all lie within the script's length, which stays within the longest script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/script.h"

namespace {

int line_count(const std::string& text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

// "script line N: why" with N one of the text's lines.
bool names_a_line(const std::string& error, const std::string& text) {
  const std::string prefix = "script line ";
  if (error.compare(0, prefix.size(), prefix) != 0) return false;
  size_t end = 0;
  const int line = std::stoi(error.substr(prefix.size()), &end);
  return line >= 1 && line <= line_count(text) && error.compare(prefix.size() + end, 2, ": ") == 0 &&
         error.size() > prefix.size() + end + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  pc::Script script;
  std::string error;
  if (!pc::parse_script(text, script, error)) {
    if (!names_a_line(error, text)) __builtin_trap();
    return 0;
  }
  if (!error.empty() || script.end_us > pc::kMaxScriptMs * 1000) __builtin_trap();
  uint64_t previous = 0;
  for (const pc::TimedEvent& e : script.events) {
    if (e.t_us < previous || e.t_us > script.end_us) __builtin_trap();
    previous = e.t_us;
  }
  return 0;
}
