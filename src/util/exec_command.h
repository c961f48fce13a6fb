// Runs command lines through the command interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "log/log.h"
#include "platform/platform.h"
#include "util/command_line.h"

// The most of a command's standard output that is kept.
constexpr size_t kMaxCommandOutput = 64 * 1024 * 1024;

// How long a local command may run: one hour, unless the environment's
// ZIVO_COMMAND_TIME_LIMIT_MS says otherwise (the tests shorten it).
unsigned command_time_limit_ms();

// What running a local command came to.
struct CommandResult {
  bool started = false;  // the command interpreter ran
  // Its exit status, kOutputOverBound or kCommandTimedOut; -1 when it did not start.
  int exit_status = -1;
  int system_error = 0;  // why it did not start: the system's error code (errno, GetLastError)

  bool succeeded() const { return started && exit_status == 0; }
};

// Runs command and appends its standard output to output. An output beyond kMaxCommandOutput is
// logged at fault_level (an ERROR unless the caller's failure costs nothing collected), and the
// command has failed (kOutputOverBound); so is a command still running at its time limit, which
// is ended (kCommandTimedOut). What it wrote to its standard error is logged at DEBUG, unless
// show_error_output is false (a line that holds an account). A line that refused a value is not
// run: an ERROR says so.
CommandResult exec_command(const CommandLine& command, std::string& output,
                           bool show_error_output = true, uint8_t fault_level = ERROR);

// Runs command with the console as its standard output (system). Its standard error and an
// overrun of its time limit are logged as exec_command does.
CommandResult run_command(const CommandLine& command);

// The program a command line starts (its first word, or what its first pair of quotes holds): what
// messages name, since the rest of a line may hold an account.
std::string program_name(const std::string& command);

// Runs a del or rd command line like exec_command and then makes sure that path is gone: del
// answers 0 whether it deleted anything or not. True only when the command succeeded and path no
// longer exists.
bool exec_deletion(const CommandLine& command, const std::string& path, std::string& output,
                   CommandResult& result);

// " RET:EXERET/" + started (1 or 0) + ":" + exit status, as messages report a command's outcome.
std::string exec_result_text(const CommandResult& result);
