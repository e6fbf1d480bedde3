#include "platform/font.h"
namespace pc {
bool load_font(const std::string&, Font&, std::string& error) {
  error = "not yet";
  return false;
}
}  // namespace pc
