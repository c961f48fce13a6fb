// Runs command lines through the command interpreter.
#pragma once

#include <cstddef>
#include <string>

// The most of a command's standard output that is kept.
constexpr size_t kMaxCommandOutput = 64 * 1024 * 1024;

// Runs command and appends its standard output to output; return_code gets the interpreter's
// exit status. False (and return_code -1) when the interpreter cannot be started.
bool exec_command(const std::string& command, std::string& output, int& return_code);

// " RET:EXERET/" + started (1 or 0) + ":" + exit status, as messages report a command's outcome.
std::string exec_result_text(bool started, int return_code);
