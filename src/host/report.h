// The headless run's JSON report.
#pragma once

#include <string>

#include "platform/machine.h"

namespace host {

struct RunOutcome {
  int exit_code = 0;
  bool host_timeout = false;
};

struct DosPlace {
  char drive = 'A';
  std::string cwd = "A:\\";
};

std::string make_report(const RunOutcome& outcome, const DosPlace& place, const pc::Machine& m);

}  // namespace host
