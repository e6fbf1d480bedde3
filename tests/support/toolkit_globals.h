// The dialog toolkit's globals, shared by the installer's modules, back to their start values.
#pragma once

#include "maus/maus.h"

namespace testing_support {

inline void ResetToolkitGlobals() {
  RP = {};
  globalmaus = 0;
  msg_to_Klick = 0;
  MStat = {0, 0, 0};
}

}  // namespace testing_support
