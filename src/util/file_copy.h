// File copy with diagnostics.
#pragma once

#include <string>

// Copies source to destination in text mode; false, with an ERROR line, when it fails.
bool copy_file(const std::string& source, const std::string& destination);
