// DOS file handles (int 21h functions 3Ch create, 3Dh open, 3Eh close, 3Fh read, 40h write, 41h delete,
// 42h seek, 43h attributes, 57h time stamp) on the drive table, with the critical errors DOS raises on the
// way: a drive that is not ready (2), write protection (0), read and write faults of the host (11, 10).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/critical_error.h"
#include "platform/dos_attrib.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/io.h"
#include "platform/machine.h"

namespace pc {
namespace {

constexpr uint8_t kSettableAttribs = FA_RDONLY | FA_HIDDEN | FA_SYSTEM | FA_ARCH;

OpenFile* file_of(int handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount) return nullptr;
  auto& slot = machine().dos.files[handle];
  return slot ? &*slot : nullptr;
}

int free_handle() {
  const auto& files = machine().dos.files;
  for (int h = kFirstFileHandle; h < kHandleCount; ++h) {
    if (!files[h]) return h;
  }
  return -1;
}

int install(int handle, OpenFile&& file) {
  machine().dos.files[handle] = std::move(file);
  return handle;
}

// A call that names one file: the path taken apart, the drive asked, the host folders walked.
struct Place {
  DosPath path;
  HostPlace host;
};

int find_file(const char* path, bool write, Place& out) {
  if (const int e = parse_dos_path(path, false, out.path)) return e;
  if (out.path.name.empty()) return doserr::path_not_found;
  if (!drive_ready(out.path.drive, write, DiskArea::directory)) return doserr::file_not_found;
  return locate(out.path, out.host);
}

uint64_t host_size(int fd) {
  hostfs::Stat st;
  return hostfs::fstat(fd, st) == 0 ? st.size : 0;
}

bool read_only(const HostEntry& e) {
  return !e.is_dir && (host_attrib(e.host_path) & FA_RDONLY) != 0;
}

int create_in(const Place& p, int attrib) {
  if ((attrib & ~kSettableAttribs) != 0) return dos_fail(doserr::access_denied);
  const int handle = free_handle();
  if (handle < 0) return dos_fail(doserr::too_many_files);
  const auto& entry = p.host.entry;
  if (entry && (entry->is_dir || read_only(*entry))) return dos_fail(doserr::access_denied);
  OpenFile f;
  f.drive = p.path.drive;
  f.readable = f.writable = true;
  if (!drive_writable(p.path.drive, DiskArea::directory)) return install(handle, std::move(f));  // Ignore
  if (entry) {
    if (hostfs::open_existing(entry->host_path, hostfs::Access::read_write, f.fd) != 0) {
      return dos_fail(doserr::access_denied);
    }
    account_resize(*find_drive(f.drive), host_size(f.fd.get()), 0);
    hostfs::truncate(f.fd.get(), 0);
    f.host_path = entry->host_path;
  } else {
    f.host_path = host_child(p.host.folder, p.path.name);
    if (hostfs::create(f.host_path, true, f.fd) != 0) return dos_fail(doserr::access_denied);
  }
  set_host_attrib(f.host_path, static_cast<uint8_t>(attrib));
  return install(handle, std::move(f));
}

int open_file(const char* path, int access) {
  Place p;
  if (const int e = find_file(path, false, p)) return dos_fail(e);
  if (!p.host.entry) return (access & O_CREAT) ? create_in(p, FA_ARCH) : dos_fail(doserr::file_not_found);
  const HostEntry& e = *p.host.entry;
  if (e.is_dir) return dos_fail(doserr::access_denied);
  if ((access & O_CREAT) && (access & O_EXCL)) return dos_fail(doserr::file_exists);
  const int handle = free_handle();
  if (handle < 0) return dos_fail(doserr::too_many_files);
  OpenFile f;
  f.drive = p.path.drive;
  f.readable = (access & O_WRONLY) == 0;
  f.writable = (access & O_RDONLY) == 0;
  f.append = (access & O_APPEND) != 0;
  f.host_path = e.host_path;
  if (f.writable && read_only(e)) return dos_fail(doserr::access_denied);
  const auto mode = !f.writable  ? hostfs::Access::read
                    : f.readable ? hostfs::Access::read_write
                                 : hostfs::Access::write;
  if (hostfs::open_existing(e.host_path, mode, f.fd) != 0) return dos_fail(doserr::access_denied);
  if ((access & O_TRUNC) && f.writable && drive_writable(f.drive, DiskArea::directory)) {
    account_resize(*find_drive(f.drive), host_size(f.fd.get()), 0);
    hostfs::truncate(f.fd.get(), 0);
  }
  return install(handle, std::move(f));
}

// Ignore after a failed read: DOS hands the sectors over as they came (zeros here) and moves on.
int skip_unreadable(OpenFile& f, void* buffer, unsigned len) {
  if (!f.fd.valid()) return 0;
  const int64_t pos = hostfs::seek(f.fd.get(), 0, SEEK_CUR);
  const uint64_t size = host_size(f.fd.get());
  const uint64_t n = pos >= 0 && uint64_t(pos) < size ? std::min<uint64_t>(len, size - uint64_t(pos)) : 0;
  std::memset(buffer, 0, n);
  hostfs::seek(f.fd.get(), static_cast<int64_t>(n), SEEK_CUR);
  return static_cast<int>(n);
}

int read_fault(OpenFile& f, void* buffer, unsigned len) {
  raise_critical({CriticalCode::read_fault, f.drive, false, DiskArea::data});
  return skip_unreadable(f, buffer, len);
}

int read_file(OpenFile& f, void* buffer, unsigned len) {
  if (!drive_ready(f.drive, false, DiskArea::data)) return skip_unreadable(f, buffer, len);
  if (!f.fd.valid()) return 0;
  HostFaults& faults = machine().dos.faults;
  if (faults.reads > 0) {
    --faults.reads;
    return read_fault(f, buffer, len);
  }
  const int64_t n = hostfs::read(f.fd.get(), buffer, len);
  if (n == -EIO) return read_fault(f, buffer, len);
  return n < 0 ? dos_fail(doserr::access_denied) : static_cast<int>(n);
}

// A host write that failed part-way is undone before the critical error, so Retry writes it all again.
int write_fault(OpenFile& f, CriticalCode code, int64_t pos, uint64_t size, unsigned len) {
  if (host_size(f.fd.get()) > size) hostfs::truncate(f.fd.get(), size);
  hostfs::seek(f.fd.get(), pos, SEEK_SET);
  raise_critical({code, f.drive, true, DiskArea::data});
  return static_cast<int>(len);
}

int write_file(OpenFile& f, const void* buffer, unsigned len) {
  if (!drive_ready(f.drive, true, DiskArea::data)) return static_cast<int>(len);  // Ignore: taken as written
  if (!drive_writable(f.drive, DiskArea::data)) return static_cast<int>(len);
  if (!f.fd.valid()) {
    f.position += len;
    return static_cast<int>(len);
  }
  const int fd = f.fd.get();
  if (f.append) hostfs::seek(fd, 0, SEEK_END);
  const int64_t pos = hostfs::seek(fd, 0, SEEK_CUR);
  const uint64_t size = host_size(fd);
  HostFaults& faults = machine().dos.faults;
  if (faults.writes > 0) {
    --faults.writes;
    return write_fault(f, CriticalCode::write_fault, pos, size, len);
  }
  Drive& drive = *find_drive(f.drive);
  int error = 0;
  const size_t n = hostfs::write(fd, buffer, room_for_write(drive, size, uint64_t(pos), len), error);
  if (error == EIO) return write_fault(f, CriticalCode::write_fault, pos, size, len);
  if (error == EROFS) return write_fault(f, CriticalCode::write_protected, pos, size, len);
  if (error != 0 && error != ENOSPC && error != EDQUOT && error != EFBIG)
    return dos_fail(doserr::access_denied);
  account_resize(drive, size, std::max<uint64_t>(size, uint64_t(pos) + n));
  return static_cast<int>(n);
}

// A write of 0 bytes: the file ends at the current position.
int set_length_here(OpenFile& f) {
  if (!f.fd.valid()) return 0;
  const int fd = f.fd.get();
  const int64_t pos = hostfs::seek(fd, 0, SEEK_CUR);
  const uint64_t size = host_size(fd);
  if (pos < 0 || uint64_t(pos) == size) return 0;
  if (!drive_ready(f.drive, true, DiskArea::data) || !drive_writable(f.drive, DiskArea::directory)) return 0;
  Drive& drive = *find_drive(f.drive);
  if (uint64_t(pos) > size &&
      room_for_write(drive, size, size, uint64_t(pos) - size) < uint64_t(pos) - size) {
    return 0;  // no room to grow the file: DOS leaves it
  }
  if (hostfs::truncate(fd, uint64_t(pos)) != 0) return dos_fail(doserr::access_denied);
  account_resize(drive, size, uint64_t(pos));
  return 0;
}

void unpack(uint32_t stamp, ftime* t) {
  t->ft_tsec = stamp & 0x1F;
  t->ft_min = (stamp >> 5) & 0x3F;
  t->ft_hour = (stamp >> 11) & 0x1F;
  t->ft_day = (stamp >> 16) & 0x1F;
  t->ft_month = (stamp >> 21) & 0x0F;
  t->ft_year = (stamp >> 25) & 0x7F;
}

uint32_t pack(const ftime* t) {
  return uint32_t{t->ft_tsec} | uint32_t{t->ft_min} << 5 | uint32_t{t->ft_hour} << 11 |
         uint32_t{t->ft_day} << 16 | uint32_t{t->ft_month} << 21 | uint32_t{t->ft_year} << 25;
}

}  // namespace

int open(const char* path, int access) {
  const int mode = access & (O_RDONLY | O_WRONLY | O_RDWR);
  if (mode != O_RDONLY && mode != O_WRONLY && mode != O_RDWR) return dos_fail(doserr::invalid_access);
  return dos_call(-1, [&] { return open_file(path, access); });
}

int _creat(const char* path, int attrib) {
  return dos_call(-1, [&] {
    Place p;
    if (const int e = find_file(path, true, p)) return dos_fail(e);
    return create_in(p, attrib);
  });
}

int read(int handle, void* buffer, unsigned len) {
  OpenFile* f = file_of(handle);
  if (!f) return dos_fail(doserr::invalid_handle);
  if (!f->readable) return dos_fail(doserr::access_denied);
  len = std::min<unsigned>(len, INT_MAX);
  return dos_call(-1, [&] { return read_file(*f, buffer, len); });
}

int write(int handle, const void* buffer, unsigned len) {
  OpenFile* f = file_of(handle);
  if (!f) return dos_fail(doserr::invalid_handle);
  if (!f->writable) return dos_fail(doserr::access_denied);
  len = std::min<unsigned>(len, INT_MAX);
  return dos_call(-1, [&] { return len == 0 ? set_length_here(*f) : write_file(*f, buffer, len); });
}

int32_t lseek(int handle, int32_t offset, int whence) {
  OpenFile* f = file_of(handle);
  if (!f) return dos_fail(doserr::invalid_handle);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
    return dos_fail(doserr::invalid_function);
  if (!f->fd.valid()) {
    const int64_t pos = (whence == SEEK_CUR ? int64_t(f->position) : 0) + offset;
    if (pos < 0) return dos_fail(doserr::invalid_function);
    f->position = uint64_t(pos);
    return static_cast<int32_t>(pos);
  }
  const int64_t pos = hostfs::seek(f->fd.get(), offset, whence);
  if (pos < 0 || pos > INT32_MAX) return dos_fail(doserr::invalid_function);
  return static_cast<int32_t>(pos);
}

int close(int handle) {
  OpenFile* f = file_of(handle);
  if (!f) return dos_fail(doserr::invalid_handle);
  if (f->stamp && f->fd.valid()) hostfs::set_mtime(f->fd.get(), unix_seconds(*f->stamp));
  machine().dos.files[handle].reset();
  return 0;
}

int32_t filelength(int handle) {
  OpenFile* f = file_of(handle);
  if (!f) return dos_fail(doserr::invalid_handle);
  if (!f->fd.valid()) return 0;
  return static_cast<int32_t>(std::min<uint64_t>(host_size(f->fd.get()), INT32_MAX));
}

int _chmod(const char* path, int func, int attrib) {
  if (func != 0 && func != 1) return dos_fail(doserr::invalid_function);
  return dos_call(-1, [&] {
    Place p;
    if (const int e = find_file(path, func == 1, p)) return dos_fail(e);
    if (!p.host.entry) return dos_fail(doserr::file_not_found);
    const HostEntry& e = *p.host.entry;
    if (func == 0) return static_cast<int>(host_attrib(e.host_path));
    if ((attrib & ~kSettableAttribs) != 0) return dos_fail(doserr::access_denied);
    if (!drive_writable(p.path.drive, DiskArea::directory)) return attrib;
    const uint8_t value = static_cast<uint8_t>(attrib | (e.is_dir ? FA_DIREC : 0));
    return set_host_attrib(e.host_path, value) == 0 ? attrib : dos_fail(doserr::access_denied);
  });
}

int access(const char* path, int amode) {
  return dos_call(-1, [&] {
    DosPath p;
    if (const int e = parse_dos_path(path, false, p)) return dos_fail(e);
    if (!drive_ready(p.drive, false, DiskArea::directory)) return dos_fail(doserr::file_not_found);
    HostPlace place;
    if (const int e = locate(p, place)) return dos_fail(e);
    if (p.name.empty()) return 0;  // a folder named by a trailing backslash, or a root
    if (!place.entry) return dos_fail(doserr::file_not_found);
    if ((amode & 2) && read_only(*place.entry)) return dos_fail(doserr::access_denied);
    return 0;
  });
}

int unlink(const char* path) {
  return dos_call(-1, [&] {
    Place p;
    if (const int e = find_file(path, true, p)) return dos_fail(e);
    if (!p.host.entry) return dos_fail(doserr::file_not_found);
    const HostEntry& e = *p.host.entry;
    if (e.is_dir || read_only(e)) return dos_fail(doserr::access_denied);
    if (!drive_writable(p.path.drive, DiskArea::directory)) return 0;
    hostfs::Stat st;
    const uint64_t size = hostfs::stat(e.host_path, st) == 0 ? st.size : 0;
    if (hostfs::unlink(e.entry_path) != 0) return dos_fail(doserr::access_denied);
    account_resize(*find_drive(p.path.drive), size, 0);
    return 0;
  });
}

int getftime(int handle, ftime* stamp) {
  OpenFile* f = file_of(handle);
  if (!f) return dos_fail(doserr::invalid_handle);
  hostfs::Stat st;
  const int64_t mtime = f->fd.valid() && hostfs::fstat(f->fd.get(), st) == 0 ? st.mtime_s : 0;
  unpack(f->stamp.value_or(dos_stamp(mtime)), stamp);
  return 0;
}

int setftime(int handle, const ftime* stamp) {
  OpenFile* f = file_of(handle);
  if (!f) return dos_fail(doserr::invalid_handle);
  return dos_call(-1, [&] {
    if (!drive_ready(f->drive, true, DiskArea::directory)) return 0;
    if (!drive_writable(f->drive, DiskArea::directory)) return 0;
    f->stamp = pack(stamp);
    if (f->fd.valid()) hostfs::set_mtime(f->fd.get(), unix_seconds(*f->stamp));
    return 0;
  });
}

int doserrno() {
  return machine().dos.error;
}

}  // namespace pc
