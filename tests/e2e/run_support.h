// Runs vlk2-setup as a child process in a fresh folder and collects what it left behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2e {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  nlohmann::json report;
};

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  // Runs the installer headless with `args` (report and screenshot go to report.json and screen.png in the
  // sandbox). Its current folder and $XDG_DATA_HOME are inside the sandbox.
  RunResult run(const std::vector<std::string>& args, const std::string& script = "") const;
  // Runs the installer in its window host, on SDL's dummy video and audio drivers. With `close_after_s`
  // the window is closed (SIGINT, which SDL turns into a quit event) after that many seconds.
  RunResult run_window(const std::vector<std::string>& args, int close_after_s = 0) const;

 private:
  RunResult execute(const std::string& environment, const std::vector<std::string>& args) const;
  std::filesystem::path dir_;
};

struct Png {
  int width = 0, height = 0, bit_depth = 0, color_type = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  std::vector<uint8_t> pixels;    // one colour index per pixel
};
Png read_png(const std::filesystem::path& path);

}  // namespace e2e
