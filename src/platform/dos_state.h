// State of the emulated DOS: the drive table, current drive and directories, open files, the
// environment and the critical-error handler.
#pragma once

namespace pc {

struct DosState {};

}  // namespace pc
