// Runs command lines through the command interpreter.
#pragma once

#include <cstddef>
#include <string>

// The most of a command's standard output that is kept.
constexpr size_t kMaxCommandOutput = 64 * 1024 * 1024;

// The return code of a command whose output went beyond kMaxCommandOutput.
constexpr int kOutputOverBound = -2;

// How long a local command may run: one hour, unless the environment's
// ZIVO_COMMAND_TIME_LIMIT_MS says otherwise (the tests shorten it).
unsigned command_time_limit_ms();

// Runs command and appends its standard output to output; return_code gets the interpreter's
// exit status. False (and return_code -1) when the interpreter cannot be started. An output
// beyond kMaxCommandOutput is an ERROR, and the command has failed (kOutputOverBound); so is a
// command still running at its time limit, which is ended (kCommandTimedOut). What it wrote to
// its standard error is logged at DEBUG, unless show_error_output is false (a line that holds
// an account).
bool exec_command(const std::string& command, std::string& output, int& return_code,
                  bool show_error_output = true);

// Runs command with the console as its standard output (system): the exit status,
// kCommandTimedOut, or -1 when the interpreter cannot be started; errno says why, and is 0 once
// the interpreter ran. Its standard
// error and an overrun of its time limit are logged as exec_command does.
int run_command(const std::string& command);

// The program a command line starts (its first word, or what its first pair of quotes holds): what
// messages name, since the rest of a line may hold an account.
std::string program_name(const std::string& command);

// Runs a del or rd command line like exec_command and then makes sure that path is gone: del
// answers 0 whether it deleted anything or not. True only when the command was started, gave 0
// and path no longer exists; started says whether the interpreter ran.
bool exec_deletion(const std::string& command, const std::string& path, std::string& output,
                   int& return_code, bool& started);

// " RET:EXERET/" + started (1 or 0) + ":" + exit status, as messages report a command's outcome.
std::string exec_result_text(bool started, int return_code);
