// The command line of vlk2-setup.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace host {

struct Options {
  bool headless = false;
  std::string script_path;
  std::string report_path;
  std::string screenshot_path;
  std::string record_path;  // window host: write the session as a headless script
  uint64_t grace_ms = 5000;
  pc::MachineConfig machine;
  std::string font_path = pc::kDefaultFontPath;
  std::vector<std::string> drives;
  std::optional<std::string> medium;
  std::optional<std::string> cwd;
  std::vector<std::string> env;
  int volume = 50;  // window host: speaker volume in percent
  bool mute = false;
};

// Parses the command line. Returns an exit status when the program must stop at once (help: 0, a bad
// option: 2, after printing one line naming it).
std::optional<int> parse_options(int argc, char** argv, Options& options);

}  // namespace host
