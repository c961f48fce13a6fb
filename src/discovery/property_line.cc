/*
 * Matches a key at a line's start, after blanks, passing over comment lines.
 */
#include "discovery/property_line.h"

std::optional<std::string> property_value(const std::string& line, const std::string& key) {
  size_t start = line.find_first_not_of(" \t\f");
  if (start == std::string::npos || line[start] == '#' || line[start] == '!' ||
      line.compare(start, key.size(), key) != 0) {
    return std::nullopt;
  }
  return line.substr(start + key.size());
}
