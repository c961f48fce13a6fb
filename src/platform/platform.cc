#include "platform/platform.h"

namespace {
Platform* current_platform = nullptr;
}

Platform& platform() {
  return current_platform != nullptr ? *current_platform : native_platform();
}

std::string interpreter_line(const std::string& command) {
  return '"' + command + '"';
}

void set_platform(Platform* replacement) {
  current_platform = replacement;
}
