// DOS file names as the DOS kernel handles them: the 8.3 form (a name of up to 8 characters and an
// extension of up to 3, upper case), the cut a too long name gets, the device names that never reach a
// disk, and the 11-character blank-padded form that the directory search matches wildcards against.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pc {

enum class NameCheck { ok, invalid, device };

// Turns one path component as a program wrote it into its DOS name: upper case, the name cut to 8 and the
// extension to 3 characters. '?' and '*' are kept only when `wildcards` is set. `out` is set only for ok.
NameCheck dos_name(std::string_view component, bool wildcards, std::string& out);

// The DOS name of a host file name, or an empty string when the host name is not a valid 8.3 name as it
// stands (such names are invisible to DOS).
std::string dos_name_of_host(std::string_view host_name);

// CON, NUL, AUX, PRN, COM1-COM4, LPT1-LPT3 and CLOCK$, with any extension.
bool is_device_name(std::string_view name);

// The 11-character form: name and extension blank-padded to 8 and 3, '*' filling its field with '?'.
// "." and ".." keep their dots.
using FcbName = std::array<char, 11>;
FcbName fcb_form(std::string_view name);
// '?' in the pattern matches any character, a blank included.
bool fcb_match(const FcbName& pattern, const FcbName& name);

}  // namespace pc
