// A command line run through the command interpreter until it succeeds, a bounded number of
// times with a fixed pause after every failed attempt, the last one included.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
