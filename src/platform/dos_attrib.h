// DOS attributes and time stamps of host files: the read-only attribute is the host's write permission,
// the other bits live in the extended attribute user.DOSATTRIB (as DOSBox Staging and Wine keep them; a
// file without it is archive only), and a time stamp is the host's modification time as a DOS date and
// time in local time, in 2-second steps.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The attribute byte of the host file or folder at `path` (which exists).
uint8_t host_attrib(const std::string& path);
// Sets it; 0 or the errno of changing the write permission. A file system without extended attributes
// keeps only the read-only bit.
int set_host_attrib(const std::string& path, uint8_t attrib);

// DOS date in the high word, time in the low word; times outside 1980-2107 are clamped to that range.
uint32_t dos_stamp(int64_t unix_seconds);
int64_t unix_seconds(uint32_t stamp);

}  // namespace pc
