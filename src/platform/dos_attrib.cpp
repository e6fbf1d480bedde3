// DOS attributes and time stamps on host files.
#include "platform/dos_attrib.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "platform/fileattr.h"
#include "platform/host_fs.h"
#include "platform/machine.h"

namespace pc {
namespace {

constexpr int kFirstYear = 1980, kLastYear = 2107;
constexpr uint8_t kKeptBits = FA_HIDDEN | FA_SYSTEM | FA_ARCH;
constexpr uint32_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

uint32_t pack(int year, int month, int day, int hour, int minute, int second) {
  const uint32_t date = uint32_t(year - kFirstYear) << 9 | uint32_t(month) << 5 | uint32_t(day);
  const uint32_t time = uint32_t(hour) << 11 | uint32_t(minute) << 5 | uint32_t(second / 2);
  return date << 16 | time;
}

// A file system without extended attributes keeps the read-only bit alone.
int store(int fd, uint8_t attrib) {
  const int e = hostfs::set_dos_attrib(fd, attrib);
  return e == ENOTSUP || e == EOPNOTSUPP ? 0 : e;
}

int take_write(int fd, const hostfs::Stat& st) {
  const uint32_t bits = st.mode & kWriteBits;
  if (bits == 0) return 0;
  const uint32_t mode = st.mode & ~kWriteBits;
  if (const int e = hostfs::set_mode(fd, mode)) return e;
  machine().dos.taken_write[{st.device, st.inode}] = {mode, bits};
  return 0;
}

int give_write(int fd, const hostfs::Stat& st) {
  if (st.owner_writable) return 0;
  auto& taken = machine().dos.taken_write;
  const auto it = taken.find({st.device, st.inode});
  const bool ours = it != taken.end() && it->second.mode_after == st.mode;
  const uint32_t bits = (ours ? it->second.bits : 0) | S_IWUSR;
  if (const int e = hostfs::set_mode(fd, st.mode | bits)) return e;
  if (it != taken.end()) taken.erase(it);
  return 0;
}

}  // namespace

uint8_t host_attrib(int fd) {
  hostfs::Stat st;
  if (hostfs::fstat(fd, st) != 0) return FA_ARCH;
  const auto stored = hostfs::dos_attrib(fd);
  if (st.is_dir) return uint8_t(FA_DIREC | (stored ? *stored & (kKeptBits | FA_RDONLY) : 0));
  uint8_t a = stored ? (*stored & kKeptBits) : FA_ARCH;
  if (!st.owner_writable) a |= FA_RDONLY;
  return a;
}

int set_host_attrib(int fd, uint8_t attrib) {
  hostfs::Stat st;
  if (const int e = hostfs::fstat(fd, st)) return e;
  if (st.is_dir) return store(fd, attrib);
  // A user's extended attributes follow the file's write permission: the byte is stored while the file
  // may be written, and read-only comes (back) after it.
  const bool was_read_only = !st.owner_writable;
  if (const int e = give_write(fd, st)) return e;
  if (const int e = hostfs::fstat(fd, st)) return e;
  const int stored = store(fd, attrib);
  const bool read_only = stored == 0 ? (attrib & FA_RDONLY) != 0 : was_read_only;
  const int taken = read_only ? take_write(fd, st) : 0;
  return stored != 0 ? stored : taken;
}

uint32_t dos_stamp(int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < kFirstYear)
    return pack(kFirstYear, 1, 1, 0, 0, 0);
  if (tm.tm_year + 1900 > kLastYear) return pack(kLastYear, 12, 31, 23, 59, 58);
  return pack(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int64_t unix_seconds(uint32_t stamp) {
  const uint32_t date = stamp >> 16, time = stamp & 0xFFFF;
  std::tm tm{};
  tm.tm_year = int(date >> 9) + kFirstYear - 1900;
  tm.tm_mon = int((date >> 5) & 0x0F) - 1;
  tm.tm_mday = int(date & 0x1F);
  tm.tm_hour = int(time >> 11);
  tm.tm_min = int((time >> 5) & 0x3F);
  tm.tm_sec = int(time & 0x1F) * 2;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace pc
