// DOS attributes and time stamps of host files: the read-only attribute is the host's write permission,
// the other bits live in the extended attribute user.DOSATTRIB (as DOSBox Staging and Wine keep them; a
// file without it is archive only), and a time stamp is the host's modification time as a DOS date and
// time in local time, in 2-second steps.
#pragma once

#include <cstdint>

namespace pc {

// The attribute byte of the host file or folder open as `fd` (hostfs::Open::inspect).
uint8_t host_attrib(int fd);
// Sets it; 0 or the errno of the change that failed. A file system without extended attributes keeps
// only the read-only bit. Clearing read-only gives back the write permissions that setting it took
// (the owner's alone when it was set before this machine started).
int set_host_attrib(int fd, uint8_t attrib);

// DOS date in the high word, time in the low word; times outside 1980-2107 are clamped to that range.
uint32_t dos_stamp(int64_t unix_seconds);
int64_t unix_seconds(uint32_t stamp);

}  // namespace pc
