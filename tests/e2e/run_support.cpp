#include "run_support.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

Sandbox::Sandbox() {
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() /
         ("vlk2_e2e_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
  std::filesystem::create_directories(dir_ / "medium");
  std::filesystem::create_directories(dir_ / "xdg");
}

Sandbox::~Sandbox() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

RunResult Sandbox::execute(const std::string& environment, const std::vector<std::string>& args) const {
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
  std::string cmd = "cd ";
  for (const std::string& part :
       {quote((dir_ / "medium").string()), std::string(" && XDG_DATA_HOME="), quote((dir_ / "xdg").string()),
        " " + environment + " ", quote(std::string(VLK2_BIN_DIR) + "/vlk2-setup")})
    cmd += part;
  for (const auto& a : args) cmd.append(" ").append(quote(a));
  cmd.append(" >").append(quote(path("out.txt").string()));
  cmd.append(" 2>").append(quote(path("err.txt").string()));
  const int raw = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(path("out.txt"));
  r.err = slurp(path("err.txt"));
  if (std::filesystem::is_regular_file(path("report.json")))
    r.report = nlohmann::json::parse(slurp(path("report.json")));
  return r;
}

RunResult Sandbox::run(const std::vector<std::string>& args, const std::string& script) const {
  std::vector<std::string> all = {"--headless", "--report", path("report.json").string(), "--screenshot",
                                  path("screen.png").string()};
  if (!script.empty()) {
    std::ofstream(path("script.txt")) << script;
    all.insert(all.end(), {"--script", path("script.txt").string()});
  }
  all.insert(all.end(), args.begin(), args.end());
  return execute("", all);
}

RunResult Sandbox::run_window(const std::vector<std::string>& args, int close_after_s) const {
  std::string environment = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  if (close_after_s > 0) environment += " timeout --preserve-status -s INT " + std::to_string(close_after_s);
  return execute(environment, args);
}

Png read_png(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("no PNG at " + path.string());
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Png out;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    throw std::runtime_error("bad PNG at " + path.string());
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.bit_depth = png_get_bit_depth(png, info);
  out.color_type = png_get_color_type(png, info);
  png_colorp colors = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colors, &count)) {
    for (int i = 0; i < count; ++i)
      out.palette.push_back(uint32_t{colors[i].red} << 16 | uint32_t{colors[i].green} << 8 | colors[i].blue);
  }
  if (out.bit_depth < 8) png_set_packing(png);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    png_read_row(png, &out.pixels[static_cast<size_t>(y) * out.width], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return out;
}

}  // namespace e2e
