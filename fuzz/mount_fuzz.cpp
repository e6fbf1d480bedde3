// Any --drive text: the option reader refuses it with a reason, or gives a drive letter, the folder as
// written and options in their ranges; mounted on a real folder, the drive reports figures that fit
// DOS's fields.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/drives.h"

namespace {

// A folder of its own for the mounts, removed at exit.
const char* Folder() {
  static char name[] = "/tmp/vlk2_fuzz_mount_XXXXXX";
  static const bool made = [] {
    if (!mkdtemp(name)) __builtin_trap();
    std::atexit([] { rmdir(name); });
    return true;
  }();
  (void)made;
  return name;
}

bool PowerOfTwo(unsigned v) {
  return v != 0 && (v & (v - 1)) == 0;
}

void CheckParsed(const std::string& text, char letter, const pc::MountOptions& o) {
  if (letter < 'A' || letter > 'Z' || o.folder.empty()) __builtin_trap();
  if (text.compare(2, o.folder.size(), o.folder) != 0) __builtin_trap();
  if (text.size() > 2 + o.folder.size() && text[2 + o.folder.size()] != ',') __builtin_trap();
  if (o.sectors_per_cluster && (!PowerOfTwo(*o.sectors_per_cluster) || *o.sectors_per_cluster > 128))
    __builtin_trap();
  if (o.label && o.label->size() > 8) __builtin_trap();
}

// The drive's figures as getdfree hands them out: a power-of-two cluster, no more free than total
// clusters, and a free-space product below 2 GB.
void CheckMounted(char letter, pc::MountOptions o) {
  o.folder = Folder();
  std::string error;
  if (!pc::mount(letter, o, error)) __builtin_trap();
  pc::DiskFigures f;
  if (!pc::disk_figures(*pc::find_drive(letter - 'A'), f)) __builtin_trap();
  if (!PowerOfTwo(f.sectors_per_cluster) || f.free_clusters > f.total_clusters) __builtin_trap();
  if (uint64_t{f.total_clusters} * f.sectors_per_cluster * pc::kSectorBytes > 0x7FFFFFFF) __builtin_trap();
  if (o.free_bytes && uint64_t{f.free_clusters} * f.sectors_per_cluster * pc::kSectorBytes > *o.free_bytes)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  char letter = 0;
  pc::MountOptions options;
  std::string error;
  if (!pc::parse_mount(text, letter, options, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  CheckParsed(text, letter, options);
  CheckMounted(letter, options);
  return 0;
}
