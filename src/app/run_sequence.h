// One start of the program: the version option, the start-up stages, the collection and the exit
// code.
#pragma once

#include <optional>
#include <string>

constexpr const char* kVersion = "1.01";

// Runs the program with its command-line arguments (without the program name); 0 or -1.
// entered_folder: the program's folder when the start made it the current folder.
int run_sequence(int argument_count, const char* const* arguments,
                 const std::optional<std::string>& entered_folder = std::nullopt);
