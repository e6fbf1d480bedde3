// Another process at work in a drive folder while the DOS layer uses it: two host entries swapped as
// fast as the host allows, a snapshot of a folder tree that shows whether anything in it changed, and
// the append-only flag that makes the kernel refuse changes to a file even to root.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace testing_support {

class Swapper {
 public:
  // Swaps `a` and `b` (one atomic exchange, or three renames where the file system lacks it) until
  // `run_for` has passed; while one of them is missing, it keeps trying.
  Swapper(std::filesystem::path a, std::filesystem::path b, std::chrono::milliseconds run_for);
  ~Swapper();
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  bool running() const { return std::chrono::steady_clock::now() < deadline_; }
  // Waits for the swaps to end with both names back where they were. False when the test's side had to
  // be freed from a pipe it still waited on five seconds after the end.
  bool Finish();
  uint64_t swaps() const { return swaps_.load(); }

 private:
  void Run();
  void Exchange() const;

  std::filesystem::path a_, b_, spare_;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> overdue_{false};
  std::atomic<uint64_t> swaps_{0};
  std::thread thread_;
};

// Every name, kind, size, mode, change time, extended attribute and content of a folder tree, as text.
std::string Snapshot(const std::filesystem::path& dir);

// Sets or clears a file's append-only flag (chattr +a): the kernel then refuses to truncate it or to
// change its permissions, extended attributes or times, even to root. False where the file system or
// the user cannot set it.
bool SetAppendOnly(const std::filesystem::path& path, bool on);

}  // namespace testing_support
