// What the program took from Borland's dir.h: the directory search (int 21h 4Eh/4Fh), the current
// directory and drive (47h, 3Bh, 19h, 0Eh) and directory creation (39h). Failures return -1 and leave the
// DOS error code for doserrno() (io.h).
#pragma once

#include <cstdint>

#include "platform/fileattr.h"

namespace pc {

struct ffblk {
  char ff_reserved[21] = {};  // the search's own state
  char ff_attrib = 0;
  uint16_t ff_ftime = 0;
  uint16_t ff_fdate = 0;
  int32_t ff_fsize = 0;
  char ff_name[13] = {};
};

// Finds the first entry matching the DOS wildcards of `path`'s last name. `attrib` 0 finds ordinary files
// only; FA_HIDDEN, FA_SYSTEM and FA_DIREC add those kinds of entries. 0, or -1 (18: nothing matched).
int findfirst(const char* path, ffblk* block, int attrib);
int findnext(ffblk* block);

// "C:\VLK2": the current drive and its current directory; nullptr when `buflen` is too small.
char* getcwd(char* buf, int buflen);
// Changes the current directory of the drive the path names (not the current drive).
int chdir(const char* path);
int mkdir(const char* path);
// The current drive, 0 = A:.
int getdisk();
// Makes `drive` (0 = A:) current if it exists; returns the number of drive letters (26).
int setdisk(int drive);

}  // namespace pc
