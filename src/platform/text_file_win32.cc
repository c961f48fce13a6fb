// On Windows the runtime's own text mode does the line-end work.
#include <fstream>

#include "platform/text_file.h"

std::unique_ptr<std::istream> open_text_input(const std::string& path) {
  return std::make_unique<std::ifstream>(path);
}

std::unique_ptr<std::ostream> open_text_output(const std::string& path, bool append) {
  return std::make_unique<std::ofstream>(path, append ? std::ios::app : std::ios::trunc);
}
