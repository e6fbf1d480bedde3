// vlk2-setup: the installer on the emulated PC, in a window or headless.
#include "host/options.h"
#include "host/run.h"
#include "host/window.h"

int main(int argc, char** argv) {
  host::Options options;
  if (const auto status = host::parse_options(argc, argv, options)) return *status;
  if (options.headless) return host::run_headless(options);
  return host::run_window(options);
}
