// The current machine and its reset.
#include "platform/machine.h"

#include <algorithm>

namespace pc {
namespace {

std::unique_ptr<Machine>& current() {
  static std::unique_ptr<Machine> m;
  return m;
}

Font& shared_font() {
  static Font f;
  return f;
}

uint64_t next_machine_id() {
  static uint64_t id = 0;
  return ++id;
}

}  // namespace

Machine::Machine(const MachineConfig& cfg) : config(cfg), id(next_machine_id()), heap(cfg.heap_bytes) {
  mouse.installed = cfg.mouse;
  keyboard.reset(mem);
  vga.on_write = [this](uint16_t offset) {
    if (mouse.visible()) mouse.note_video_write(offset);
  };
  vga.on_unsupported = [this](const std::string& what) { note_unsupported(what); };
}

void Machine::note_unsupported(const std::string& what) {
  auto& list = trace.unsupported;
  if (std::find(list.begin(), list.end(), what) == list.end()) list.push_back(what);
}

Machine& machine() {
  if (!current()) current() = std::make_unique<Machine>(MachineConfig{});
  return *current();
}

Machine& reset_machine(const MachineConfig& cfg) {
  current().reset();  // the old machine goes first: it may hold host resources
  current() = std::make_unique<Machine>(cfg);
  return *current();
}

const Font& font() {
  return shared_font();
}

bool load_default_font(const std::string& path, std::string& error) {
  if (shared_font().loaded) return true;
  return load_font(path, shared_font(), error);
}

}  // namespace pc
