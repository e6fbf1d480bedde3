// DOS error codes (int 21h, AX after a failed call) that the emulated services return.
#pragma once

namespace pc::doserr {

inline constexpr int invalid_function = 1;
inline constexpr int file_not_found = 2;
inline constexpr int path_not_found = 3;
inline constexpr int too_many_files = 4;
inline constexpr int access_denied = 5;
inline constexpr int invalid_handle = 6;
inline constexpr int invalid_access = 12;
inline constexpr int invalid_drive = 15;
inline constexpr int no_more_files = 18;
inline constexpr int file_exists = 0x50;

}  // namespace pc::doserr
