// The host's file system as the emulated DOS uses it: the POSIX calls with their errno results, kept in
// one file so that the Borland-named DOS headers (O_RDONLY, open, access ...) never meet <fcntl.h>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc::hostfs {

// An open host file descriptor, closed with the object.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

struct Stat {
  bool is_dir = false;
  bool is_file = false;
  bool is_link = false;
  bool owner_writable = false;
  uint64_t size = 0;
  int64_t mtime_s = 0;
};

// All calls return 0 or an errno value unless stated otherwise.
int lstat(const std::string& path, Stat& st);
int stat(const std::string& path, Stat& st);
int fstat(int fd, Stat& st);

enum class Access { read, write, read_write };
// Opens an existing regular file; a symbolic link in the last component is not followed.
int open_existing(const std::string& path, Access access, Fd& out);
// Creates a file for reading and writing (or truncates an existing one unless `exclusive`); a symbolic
// link in the last component is not followed.
int create(const std::string& path, bool exclusive, Fd& out);

// Bytes read, or -errno.
int64_t read(int fd, void* buffer, size_t bytes);
// Bytes written; `error` is the errno that stopped a short write (ENOSPC on a full disk), else 0.
size_t write(int fd, const void* buffer, size_t bytes, int& error);
// The new position, or -errno. `whence` is SEEK_SET, SEEK_CUR or SEEK_END.
int64_t seek(int fd, int64_t offset, int whence);
int truncate(int fd, uint64_t size);
int set_mtime(int fd, int64_t seconds);

// The owner's write permission: DOS's read-only attribute.
int set_writable(const std::string& path, bool writable);
// The DOS attribute byte kept in the extended attribute user.DOSATTRIB as ASCII "0x%x".
std::optional<uint8_t> dos_attrib(const std::string& path);
int set_dos_attrib(const std::string& path, uint8_t attrib);

int unlink(const std::string& path);
int make_dir(const std::string& path);
// The names in a folder, "." and ".." left out; false when it cannot be read.
bool list_dir(const std::string& path, std::vector<std::string>& names);
// The absolute path with every symbolic link resolved, or nothing when it does not exist.
std::optional<std::string> real_path(const std::string& path);

struct Space {
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;  // available to an unprivileged user
};
int disk_space(const std::string& path, Space& out);

}  // namespace pc::hostfs
