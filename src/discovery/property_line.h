// One line of the management software's property files, read as a Java properties file reads it:
// a line whose first non-blank character is '#' or '!' is a comment, and a key starts its line
// after blanks.
#pragma once

#include <optional>
#include <string>

// The value of line when it holds key (which ends with its '='); nothing for a comment or a line
// of another key.
std::optional<std::string> property_value(const std::string& line, const std::string& key);
