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

unsigned milliseconds_from_environment(const std::string& name, unsigned fallback) {
  std::optional<std::string> value = platform().get_env(name);
  if (!value || value->empty() || value->size() > 9 ||
      value->find_first_not_of("0123456789") != std::string::npos) {
    return fallback;
  }
  return static_cast<unsigned>(std::stoul(*value));
}

std::string interpreter_line(const std::string& command) {
  return '"' + command + '"';
}
