#include "platform/platform.h"

#include <cstdlib>

namespace {
Platform* current_platform = nullptr;
}

Platform& platform() {
  return current_platform != nullptr ? *current_platform : native_platform();
}

std::optional<std::string> process_environment_value(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

std::string interpreter_line(const std::string& command) {
  return '"' + command + '"';
}

void set_platform(Platform* replacement) {
  current_platform = replacement;
}
