// The window host: the installer in an SDL2 window for people, in real time.
#pragma once

#include "host/options.h"

namespace host {

// Runs the installer in a window; returns the process exit status.
int run_window(const Options& options);

}  // namespace host
