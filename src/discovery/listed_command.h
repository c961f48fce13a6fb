// A command that discovery runs once to list or find something, its outcome and its output in
// the log.
#pragma once

#include <string>

#include "util/command_line.h"

// Runs command once: "CMD：" + the line at DEBUG, then failure + " RET:EXERET/r:c" as an ERROR, or
// success with the result and result_text with the output at DEBUG. True when it succeeded.
bool run_listed(const CommandLine& command, const char* failure, const char* success,
                const char* result_text, std::string& output);
