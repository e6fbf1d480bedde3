// HARDERR: the critical-error handler that DOS calls on a critical disk error, and its modal window.
#pragma once

#include <cstdint>

extern const char* FehlerTexte[16];

// The handler installed with harderr(): shows the window and answers DOS with hardresume.
int CritHandler(int errval, int ax, int bp, int si);
// The modal Cancel / Retry / Ignore window: 3, 1 or 0.
int16_t error_win(const char* msg);
