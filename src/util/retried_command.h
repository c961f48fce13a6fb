// A command line run through the command interpreter until it succeeds, a bounded number of
// times with a fixed pause after every failed attempt, the last one included.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "util/command_line.h"

// The WARN text of a failed attempt: the failures so far (1, 2, ...) and " RET:EXERET/r:c".
using CommandFailureText = std::function<std::string(int failures, const std::string& result)>;

struct CommandOutcome {
  bool succeeded = false;
  bool started = false;
  int return_code = 0;
  int failures = 0;
  std::string output;  // of the last attempt
};

struct RetryRule {
  int attempts;
  unsigned pause_ms;
  uint8_t category;
  bool log_command;  // "CMD：" + command at DEBUG before each attempt; never for a password
};

CommandOutcome run_with_retries(const std::string& command, const RetryRule& rule,
                                const CommandFailureText& failure_text);

// The same for a command line built with outside values; one that refused a value is not run:
// an ERROR says so, and the outcome is a failure of a command that was never started.
CommandOutcome run_with_retries(const CommandLine& command, const RetryRule& rule,
                                const CommandFailureText& failure_text);

// The ERROR of a command line that refused a value, naming what the command was for.
void log_refused_command(uint8_t category, const std::string& purpose);
