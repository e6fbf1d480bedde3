// The DOS environment of the program (what SET and --env put there), read with getenv.
#include <cstring>

#include "platform/dosstdlib.h"
#include "platform/machine.h"

namespace pc {

const char* getenv(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& [key, value] : machine().dos.environment) {
    if (key == name) return value.c_str();
  }
  return nullptr;
}

}  // namespace pc
