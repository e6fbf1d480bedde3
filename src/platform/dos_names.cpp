// DOS file names: checking, cutting and matching 8.3 names.
#include "platform/dos_names.h"

#include <algorithm>

namespace pc {
namespace {

constexpr size_t kNameChars = 8, kExtChars = 3;
constexpr std::string_view kSpecialChars = "!#$%&'()-@^_`{}~";
constexpr std::array<std::string_view, 12> kDevices = {"CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
                                                       "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool name_char(char c, bool wildcards) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  if (wildcards && (c == '?' || c == '*')) return true;
  return kSpecialChars.find(c) != std::string_view::npos;
}

struct Parts {
  std::string_view base, ext;
};

// Splits at the first dot; false for an empty name or a second dot.
bool split(std::string_view name, Parts& parts) {
  const size_t dot = name.find('.');
  parts.base = name.substr(0, dot);
  parts.ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  return !parts.base.empty() && parts.ext.find('.') == std::string_view::npos;
}

bool all_name_chars(std::string_view s, bool wildcards) {
  return std::all_of(s.begin(), s.end(), [wildcards](char c) { return name_char(c, wildcards); });
}

std::string join(std::string_view base, std::string_view ext) {
  std::string out;
  for (char c : base) out += upper(c);
  if (!ext.empty()) {
    out += '.';
    for (char c : ext) out += upper(c);
  }
  return out;
}

void fill_field(std::string_view part, char* field, size_t width) {
  std::fill(field, field + width, ' ');
  for (size_t i = 0; i < width && i < part.size(); ++i) {
    if (part[i] == '*') {
      std::fill(field + i, field + width, '?');
      return;
    }
    field[i] = upper(part[i]);
  }
}

}  // namespace

NameCheck dos_name(std::string_view component, bool wildcards, std::string& out) {
  Parts parts;
  if (!split(component, parts)) return NameCheck::invalid;
  if (!all_name_chars(parts.base, wildcards) || !all_name_chars(parts.ext, wildcards))
    return NameCheck::invalid;
  const std::string name = join(parts.base.substr(0, kNameChars), parts.ext.substr(0, kExtChars));
  if (is_device_name(name)) return NameCheck::device;
  out = name;
  return NameCheck::ok;
}

std::string dos_name_of_host(std::string_view host_name) {
  Parts parts;
  if (!split(host_name, parts)) return {};
  if (parts.base.size() > kNameChars || parts.ext.size() > kExtChars) return {};
  if (host_name.back() == '.') return {};
  if (!all_name_chars(parts.base, false) || !all_name_chars(parts.ext, false)) return {};
  std::string name = join(parts.base, parts.ext);
  return is_device_name(name) ? std::string{} : name;
}

bool is_device_name(std::string_view name) {
  const std::string_view base = name.substr(0, name.find('.'));
  std::string up;
  for (char c : base) up += upper(c);
  return std::find(kDevices.begin(), kDevices.end(), up) != kDevices.end();
}

FcbName fcb_form(std::string_view name) {
  FcbName f;
  f.fill(' ');
  if (name == "." || name == "..") {
    std::copy(name.begin(), name.end(), f.begin());
    return f;
  }
  const size_t dot = name.find('.');
  fill_field(name.substr(0, dot), f.data(), kNameChars);
  fill_field(dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1), f.data() + kNameChars,
             kExtChars);
  return f;
}

bool fcb_match(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

}  // namespace pc
