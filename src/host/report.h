// The headless run's JSON report.
#pragma once

#include <string>

#include "platform/dos_config.h"
#include "platform/machine.h"

namespace host {

struct RunOutcome {
  int exit_code = 0;
  bool host_timeout = false;
};

std::string make_report(const RunOutcome& outcome, const pc::DosLocation& place, const pc::Machine& m);

}  // namespace host
