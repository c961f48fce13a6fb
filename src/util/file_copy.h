// File copy and removal with diagnostics.
#pragma once

#include <cstdint>
#include <string>

// Copies source to destination in text mode; false, with an ERROR line, when it fails.
bool copy_file(const std::string& source, const std::string& destination);

// Removes a temporary file of the program's own; a file already gone counts as removed. False,
// with a WARN of category naming it and the system's reason, when it stays.
bool remove_temporary_file(const std::string& path, uint8_t category);
