// The DOS critical-error interrupt (int 24h) as the DOS services raise it: a service that meets a
// critical condition (write protection, drive not ready, read or write fault) calls the program's handler
// from inside the failing operation, and the handler's choice makes the service retry the operation,
// complete it as DOS does (Ignore), fail it with its error, or end the program (Abort). The program's side,
// harderr and hardresume, is declared in dosdisk.h.
#pragma once

#include <cstdint>

namespace pc {

enum class CriticalCode : uint8_t { write_protected = 0, not_ready = 2, write_fault = 10, read_fault = 11 };
enum class DiskArea : uint8_t { system = 0, fat = 1, directory = 2, data = 3 };

struct CriticalError {
  CriticalCode code = CriticalCode::not_ready;
  int drive = 0;
  bool write = false;
  DiskArea area = DiskArea::data;
};

enum class CriticalChoice : int { ignore = 0, retry = 1, abort = 2, fail = 3 };

inline constexpr int kErrorFailedByHandler = 0x53;  // DOS error of a call the handler chose to fail
inline constexpr int kAbortExitStatus = 0;          // the return code of a program DOS ended on Abort

// Records the error and asks the handler. Returns when the choice is Ignore; Retry and Fail unwind to the
// enclosing dos_call, Abort ends the program (ProgramExit). Without a handler, or inside the handler, the
// operation fails.
void raise_critical(const CriticalError& error);

// Checks before a disk access: a drive that is not ready raises critical error 2. False: Ignore chosen.
bool drive_ready(int drive, bool write, DiskArea area);
// Checks before a write to the disk: a write-protected drive raises critical error 0. False: Ignore chosen.
bool drive_writable(int drive, DiskArea area);

// Sets the DOS error of the current call and returns -1, the failure result of the library calls.
int dos_fail(int dos_error);

namespace detail {
struct RetryOperation {};
struct FailOperation {};
void note_failed_by_handler();
}  // namespace detail

// Runs one DOS service: `body` once more after Retry, `failed` with DOS error 0x53 after Fail.
template <typename T, typename Body>
T dos_call(T failed, Body&& body) {
  for (;;) {
    try {
      return body();
    } catch (const detail::RetryOperation&) {
    } catch (const detail::FailOperation&) {
      detail::note_failed_by_handler();
      return failed;
    }
  }
}

}  // namespace pc
