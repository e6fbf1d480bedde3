// INSTALL: the installer's entry, run, dialog definition, file copy, drive queries and AUTOEXEC.BAT update.
#pragma once

#include <cstdint>

extern const char* FEHLER_msg[2];

// The installer's main(): returns the exit code (1 after a completed installation, else 0).
int16_t vlk2_main();
