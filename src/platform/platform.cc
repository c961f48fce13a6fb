/*
 * Supplies Platform's default stream opening through open_file_input and open_file_output, plus
 * the shared helpers for environment lookup and the interpreter's command line.
 */
#include "platform/platform.h"

#include <cstdlib>
#include <istream>
#include <ostream>

#include "platform/file_stream.h"

std::unique_ptr<std::istream> Platform::open_input(const std::string& path, FileMode mode) {
  return open_file_input(path, mode);
}

std::unique_ptr<std::ostream> Platform::open_output(const std::string& path, bool append,
                                                    FileMode mode) {
  return open_file_output(path, append, mode);
}

std::optional<std::string> process_environment_value(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A variable that is set but empty gives an empty string, not nullopt.
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

std::string interpreter_line(const std::string& command) {
  return '"' + command + '"';
}
