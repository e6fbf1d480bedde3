// What the program took from Borland's dos.h for disks: the free-space query (int 21h AH=36h), the
// absolute disk read (int 25h) and the critical-error hook (int 24h).
#pragma once

#include <cstdint>

namespace pc {

struct dfree {
  uint16_t df_avail = 0;  // free clusters
  uint16_t df_total = 0;  // clusters on the drive
  uint16_t df_bsec = 0;   // bytes per sector
  uint16_t df_sclus = 0;  // sectors per cluster; 0xFFFF when the query failed
};

// `drive`: 0 the current drive, 1 A:, 2 B: ... The figures keep the free-space product below 2 GB.
void getdfree(uint8_t drive, dfree* table);

// Reads `nsects` sectors from `lsect` on `drive` (0 = A:) into `buffer`: 0, or -1 on failure.
int absread(int drive, int nsects, int32_t lsect, void* buffer);

// Installs the critical-error handler: DOS calls it with the error code (errval), the AX word (bit 15
// clear for a disk error, the drive number in the low byte) and the device header address (bp:si).
void harderr(int (*handler)(int errval, int ax, int bp, int si));
// Ends the handler with the action: 0 ignore, 1 retry, 2 abort the program, 3 fail the DOS call.
[[noreturn]] void hardresume(int axret);

}  // namespace pc
