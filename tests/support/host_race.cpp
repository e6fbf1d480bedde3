#include "support/host_race.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr auto kPatience = std::chrono::seconds(5);

// Opens a pipe at `path` from both ends without waiting, which frees whoever waits at the other end.
void Release(const fs::path& path) {
  for (const int flags : {O_RDONLY, O_WRONLY}) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW);
    if (fd >= 0) ::close(fd);
  }
}

void Describe(std::ostream& out, const fs::path& path, const std::string& name) {
  struct ::stat s {};
  if (::lstat(path.c_str(), &s) != 0) {
    out << name << " gone\n";
    return;
  }
  out << name << " mode " << std::oct << s.st_mode << std::dec << " size " << s.st_size << " ctime "
      << s.st_ctim.tv_sec << '.' << s.st_ctim.tv_nsec << " mtime " << s.st_mtim.tv_sec << '.'
      << s.st_mtim.tv_nsec;
  std::vector<char> names(4096);
  const ssize_t n = ::llistxattr(path.c_str(), names.data(), names.size());
  out << " xattrs " << std::string(names.data(), n > 0 ? size_t(n) : 0);
  if (S_ISREG(s.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    out << " content " << std::string(std::istreambuf_iterator<char>(in), {});
  }
  out << '\n';
}

}  // namespace

Swapper::Swapper(fs::path a, fs::path b, std::chrono::milliseconds run_for)
    : a_(std::move(a)),
      b_(std::move(b)),
      spare_(a_.string() + ".spare"),
      deadline_(std::chrono::steady_clock::now() + run_for),
      thread_([this] { Run(); }) {}

Swapper::~Swapper() {
  Finish();
}

bool Swapper::Finish() {
  finished_ = true;
  if (thread_.joinable()) thread_.join();
  return !overdue_;
}

void Swapper::Run() {
  while (!finished_ && running()) {
    Exchange();
    Exchange();
    swaps_ += 2;
  }
  const auto patience = std::chrono::steady_clock::now() + kPatience;
  while (!finished_ && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (!finished_) {
    overdue_ = true;
    Release(a_);
    Release(b_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Swapper::Exchange() const {
  if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) return;  // a name missing for now: the next turn tries again
  std::error_code ec;
  fs::rename(a_, spare_, ec);
  fs::rename(b_, a_, ec);
  fs::rename(spare_, b_, ec);
}

std::string Snapshot(const fs::path& dir) {
  std::ostringstream out;
  Describe(out, dir, ".");
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    Describe(out, e.path(), fs::relative(e.path(), dir).generic_string());
  }
  return out.str();
}

bool SetAppendOnly(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

}  // namespace testing_support
