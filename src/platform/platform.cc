#include "platform/platform.h"

#include <cstdlib>
#include <istream>
#include <ostream>

#include "platform/text_file.h"

std::unique_ptr<std::istream> Platform::open_input(const std::string& path) {
  return open_text_input(path);
}

std::unique_ptr<std::ostream> Platform::open_output(const std::string& path, bool append) {
  return open_text_output(path, append);
}

std::optional<std::string> process_environment_value(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

std::string interpreter_line(const std::string& command) {
  return '"' + command + '"';
}
