// POSIX file calls for the emulated DOS.
#include "platform/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pc::hostfs {
namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";

int err(int result) {
  return result == 0 ? 0 : errno;
}

void fill(const struct ::stat& s, Stat& st) {
  st.is_dir = S_ISDIR(s.st_mode);
  st.is_file = S_ISREG(s.st_mode);
  st.is_link = S_ISLNK(s.st_mode);
  st.owner_writable = (s.st_mode & S_IWUSR) != 0;
  st.size = static_cast<uint64_t>(s.st_size);
  st.mtime_s = s.st_mtim.tv_sec;
}

int open_with(const std::string& path, int flags, Fd& out) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return errno;
  out = Fd(fd);
  return 0;
}

}  // namespace

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int lstat(const std::string& path, Stat& st) {
  struct ::stat s {};
  if (::lstat(path.c_str(), &s) != 0) return errno;
  fill(s, st);
  return 0;
}

int stat(const std::string& path, Stat& st) {
  struct ::stat s {};
  if (::stat(path.c_str(), &s) != 0) return errno;
  fill(s, st);
  return 0;
}

int fstat(int fd, Stat& st) {
  struct ::stat s {};
  if (::fstat(fd, &s) != 0) return errno;
  fill(s, st);
  return 0;
}

int open_existing(const std::string& path, Access access, Fd& out) {
  const int mode = access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
  return open_with(path, mode, out);
}

int create(const std::string& path, bool exclusive, Fd& out) {
  return open_with(path, O_RDWR | O_CREAT | (exclusive ? O_EXCL : O_TRUNC), out);
}

int64_t read(int fd, void* buffer, size_t bytes) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, bytes);
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
}

size_t write(int fd, const void* buffer, size_t bytes, int& error) {
  error = 0;
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t seek(int fd, int64_t offset, int whence) {
  const off_t pos = ::lseek(fd, offset, whence);
  return pos < 0 ? -errno : pos;
}

int truncate(int fd, uint64_t size) {
  return err(::ftruncate(fd, static_cast<off_t>(size)));
}

int set_mtime(int fd, int64_t seconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  return err(::futimens(fd, times));
}

int set_writable(const std::string& path, bool writable) {
  struct ::stat s {};
  if (::stat(path.c_str(), &s) != 0) return errno;
  const mode_t mode = writable ? (s.st_mode | S_IWUSR) : (s.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  return mode == s.st_mode ? 0 : err(::chmod(path.c_str(), mode & 07777));
}

std::optional<uint8_t> dos_attrib(const std::string& path) {
  char text[32] = {};
  const ssize_t n = ::getxattr(path.c_str(), kDosAttribName, text, sizeof text - 1);
  if (n <= 0) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 16);
  if (end == text || value > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(value);
}

int set_dos_attrib(const std::string& path, uint8_t attrib) {
  char text[8];
  const int n = std::snprintf(text, sizeof text, "0x%x", attrib);
  return err(::setxattr(path.c_str(), kDosAttribName, text, static_cast<size_t>(n), 0));
}

int unlink(const std::string& path) {
  return err(::unlink(path.c_str()));
}

int make_dir(const std::string& path) {
  return err(::mkdir(path.c_str(), 0777));
}

bool list_dir(const std::string& path, std::vector<std::string>& names) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return false;
  names.clear();
  while (const struct dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return true;
}

std::optional<std::string> real_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

int disk_space(const std::string& path, Space& out) {
  struct ::statvfs s {};
  if (::statvfs(path.c_str(), &s) != 0) return errno;
  out.total_bytes = uint64_t{s.f_blocks} * s.f_frsize;
  out.free_bytes = uint64_t{s.f_bavail} * s.f_frsize;
  return 0;
}

}  // namespace pc::hostfs
