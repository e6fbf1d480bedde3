// The command line of vlk2-setup.
#include "host/options.h"

#include <CLI/CLI.hpp>

#include "platform/script.h"
#include <iostream>
#include <map>

namespace host {

std::optional<int> parse_options(int argc, char** argv, Options& o) {
  CLI::App app{"vlk2-setup: the graphical installer, on an emulated DOS PC", "vlk2-setup"};
  app.add_flag("--headless", o.headless, "Run without a window: input from --script, virtual time");
  app.add_option("--script", o.script_path, "Headless input script")->check(CLI::ExistingFile);
  app.add_option("--report", o.report_path, "Write the JSON report of a headless run here");
  app.add_option("--screenshot", o.screenshot_path, "Write the final screen as an indexed PNG here");
  app.add_option("--grace", o.grace_ms, "Headless: stop the program this many ms after the script's end")
      ->check(CLI::Range(uint64_t{0}, pc::kMaxScriptMs));
  const std::map<std::string, pc::Adapter> adapters = {
      {"vga", pc::Adapter::vga}, {"ega", pc::Adapter::ega}, {"none", pc::Adapter::none}};
  app.add_option("--adapter", o.machine.adapter, "Display adapter: vga, ega or none")
      ->transform(CLI::CheckedTransformer(adapters, CLI::ignore_case));
  bool no_mouse = false;
  app.add_flag("--no-mouse", no_mouse, "No mouse driver answers the reset");
  app.add_option("--heap", o.machine.heap_bytes, "Bytes of conventional memory for the program's heap")
      ->check(CLI::Range(uint32_t{0}, pc::kDefaultHeapBytes));
  app.add_option("--font", o.font_path, "PSF font with 8x8 glyphs for the graphics text");
  app.add_option("--drive", o.drives, "Mount a host folder as a DOS drive: L=PATH[,OPTION...]");
  app.add_option("--medium", o.medium, "Host folder of the distribution medium (drive A:)");
  app.add_option("--cwd", o.cwd, "DOS directory current at start, e.g. D:\\");
  app.add_option("--env", o.env, "Set (NAME=VALUE) or remove (NAME=) a DOS environment variable");
  app.add_option("--volume", o.volume, "Window: speaker volume in percent")->check(CLI::Range(0, 100));
  app.add_flag("--mute", o.mute, "Window: no speaker sound");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "vlk2-setup: " << e.what() << "\n";
    return 2;
  }
  o.machine.mouse = !no_mouse;
  return std::nullopt;
}

}  // namespace host
