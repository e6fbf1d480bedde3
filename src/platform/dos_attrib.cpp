// DOS attributes and time stamps on host files.
#include "platform/dos_attrib.h"

#include <ctime>

#include "platform/fileattr.h"
#include "platform/host_fs.h"

namespace pc {
namespace {

constexpr int kFirstYear = 1980, kLastYear = 2107;
constexpr uint8_t kKeptBits = FA_HIDDEN | FA_SYSTEM | FA_ARCH;

uint32_t pack(int year, int month, int day, int hour, int minute, int second) {
  const uint32_t date = uint32_t(year - kFirstYear) << 9 | uint32_t(month) << 5 | uint32_t(day);
  const uint32_t time = uint32_t(hour) << 11 | uint32_t(minute) << 5 | uint32_t(second / 2);
  return date << 16 | time;
}

}  // namespace

uint8_t host_attrib(const std::string& path) {
  hostfs::Stat st;
  if (hostfs::stat(path, st) != 0) return FA_ARCH;
  const auto stored = hostfs::dos_attrib(path);
  if (st.is_dir) return uint8_t(FA_DIREC | (stored ? *stored & (kKeptBits | FA_RDONLY) : 0));
  uint8_t a = stored ? (*stored & kKeptBits) : FA_ARCH;
  if (!st.owner_writable) a |= FA_RDONLY;
  return a;
}

int set_host_attrib(const std::string& path, uint8_t attrib) {
  hostfs::Stat st;
  if (const int e = hostfs::stat(path, st)) return e;
  if (!st.is_dir) {
    if (const int e = hostfs::set_writable(path, (attrib & FA_RDONLY) == 0)) return e;
  }
  hostfs::set_dos_attrib(path, attrib);
  return 0;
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
