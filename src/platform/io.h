// What the program took from Borland's io.h and fcntl.h: DOS file handles (int 21h functions 3Ch-43h,
// 57h) on the drive table. Handles are untranslated (binary): no line-end or end-of-file translation.
// Failures return -1 and leave the DOS error code for doserrno().
#pragma once

#include <cstdint>
#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END

#include "platform/fileattr.h"

namespace pc {

// Access flags of open(), Borland's values.
inline constexpr int O_RDONLY = 0x0001;
inline constexpr int O_WRONLY = 0x0002;
inline constexpr int O_RDWR = 0x0004;
inline constexpr int O_CREAT = 0x0100;
inline constexpr int O_TRUNC = 0x0200;
inline constexpr int O_EXCL = 0x0400;
inline constexpr int O_APPEND = 0x0800;
inline constexpr int O_BINARY = 0x8000;

// A DOS time stamp: the time word (2-second steps) followed by the date word (years from 1980).
struct ftime {
  unsigned ft_tsec : 5 = 0;
  unsigned ft_min : 6 = 0;
  unsigned ft_hour : 5 = 0;
  unsigned ft_day : 5 = 0;
  unsigned ft_month : 4 = 0;
  unsigned ft_year : 7 = 0;
};

// Opens an existing file (O_CREAT: creates a missing one with the archive attribute). Returns a handle.
int open(const char* path, int access);
// DOS create: makes the file with attribute `attrib` (FA_RDONLY, FA_HIDDEN, FA_SYSTEM, FA_ARCH), or
// truncates an existing one and gives it that attribute; the handle reads and writes.
int _creat(const char* path, int attrib);
// Bytes read (0 at the end of the file), or -1.
int read(int handle, void* buffer, unsigned len);
// Bytes written (fewer when the disk is full), or -1. Writing 0 bytes sets the file's length to the
// current position, as DOS does.
int write(int handle, const void* buffer, unsigned len);
int32_t lseek(int handle, int32_t offset, int whence);
int close(int handle);
int32_t filelength(int handle);
// func 0: returns the attribute byte; func 1: sets it to `attrib`.
int _chmod(const char* path, int func, int attrib = 0);
// amode 0: exists (file or folder); 2: may be written; 4: may be read; 6: both. 0 or -1.
int access(const char* path, int amode);
int unlink(const char* path);
int getftime(int handle, ftime* stamp);
int setftime(int handle, const ftime* stamp);

// The DOS error code of the last call that failed (Borland's _doserrno): 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 6 invalid handle, 0x53 failed by the critical-error
// handler ...
int doserrno();

}  // namespace pc
