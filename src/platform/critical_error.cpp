// The critical-error interrupt (int 24h): harderr/hardresume and the dispatch inside the DOS services.
#include "platform/critical_error.h"

#include <stdexcept>

#include "platform/dosdisk.h"
#include "platform/machine.h"

namespace pc {
namespace {

// hardresume's way back into the service that called the handler.
struct HardResume {
  int action = 3;
};

constexpr uint16_t kRetryIgnoreFailAllowed = 0x38;

// The AX word of int 24h: AH the operation (bit 0 write, bits 1-2 the disk area, bits 3-5 the choices
// allowed), AL the drive; bit 15 clear marks a disk error.
int handler_ax(const CriticalError& e) {
  const uint16_t ah =
      kRetryIgnoreFailAllowed | uint16_t(static_cast<uint16_t>(e.area) << 1) | (e.write ? 1 : 0);
  return (ah << 8) | (e.drive & 0xFF);
}

CriticalChoice ask_handler(const CriticalError& e) {
  DosState& dos = machine().dos;
  if (dos.critical_handler == nullptr || dos.in_critical_handler) return CriticalChoice::fail;
  struct InHandler {
    DosState& dos;
    explicit InHandler(DosState& d) : dos(d) { dos.in_critical_handler = true; }
    ~InHandler() { dos.in_critical_handler = false; }
  } in_handler(dos);
  int action = 3;
  try {
    action = dos.critical_handler(static_cast<int>(e.code), handler_ax(e), 0, 0);
  } catch (const HardResume& r) {
    action = r.action;
  }
  return (action >= 0 && action <= 3) ? static_cast<CriticalChoice>(action) : CriticalChoice::fail;
}

}  // namespace

void raise_critical(const CriticalError& e) {
  const uint64_t raised_ms = machine().now_ms();
  const CriticalChoice choice = ask_handler(e);
  machine().trace.critical_errors.push_back(
      {raised_ms, static_cast<int>(e.code), static_cast<char>('A' + e.drive), static_cast<int>(choice)});
  switch (choice) {
    case CriticalChoice::ignore:
      return;
    case CriticalChoice::retry:
      throw detail::RetryOperation{};
    case CriticalChoice::abort:
      throw ProgramExit{kAbortExitStatus};
    case CriticalChoice::fail:
      throw detail::FailOperation{};
  }
}

bool drive_ready(int drive, bool write, DiskArea area) {
  const auto& d = machine().dos.drives[drive];
  if (!d || !d->not_ready) return true;
  raise_critical({CriticalCode::not_ready, drive, write, area});
  return false;
}

bool drive_writable(int drive, DiskArea area) {
  const auto& d = machine().dos.drives[drive];
  if (!d || !d->write_protected) return true;
  raise_critical({CriticalCode::write_protected, drive, true, area});
  return false;
}

int dos_fail(int dos_error) {
  machine().dos.error = dos_error;
  return -1;
}

void detail::note_failed_by_handler() {
  machine().dos.error = kErrorFailedByHandler;
}

void harderr(int (*handler)(int errval, int ax, int bp, int si)) {
  machine().dos.critical_handler = handler;
}

void hardresume(int axret) {
  if (!machine().dos.in_critical_handler)
    throw std::logic_error("hardresume called outside a critical-error handler");
  throw HardResume{axret};
}

}  // namespace pc
