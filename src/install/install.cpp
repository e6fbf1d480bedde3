// INSTALL: the installer's entry, run, dialog definition, file copy, drive queries and AUTOEXEC.BAT update.
#include "maus/maus.h"

pc::REGPACK RP;
uint8_t globalmaus = 0;
uint8_t msg_to_Klick = 0;
