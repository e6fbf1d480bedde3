// What the program took from stdlib.h and process.h beyond memory: leaving the program and the DOS
// environment.
#pragma once

namespace pc {

// Ends the program with `status` (does not return).
[[noreturn]] void exit(int status);

// The value of `name` in the DOS environment, or nullptr.
const char* getenv(const char* name);

}  // namespace pc
