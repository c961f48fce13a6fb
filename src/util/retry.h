// Steps that are tried again when they fail: a bounded number of attempts with a fixed pause after
// every failed one, the last one included. Each step writes its own texts; the loop is here.
#pragma once

#include <cstdint>
#include <functional>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "util/command_line.h"
#include "util/exec_command.h"

// How a step is tried: at most count attempts, pause_ms after each failed one.
struct Attempts {
  int count;
  unsigned pause_ms;
};

// A local step of a collection (a folder, a file, packing, publishing): three attempts at once.
constexpr Attempts kLocalAttempts{3, 0};

// A step tried once and then up to retries times more: the meaning of the settings' retry counts.
constexpr Attempts once_and_retries(int retries, unsigned pause_ms) {
  return {retries + 1, pause_ms};
}

// Calls attempt with 1, 2, ... until it succeeds or count attempts have failed; attempt logs its
// own failure. True when one attempt succeeded.
bool with_retries(const Attempts& attempts, const std::function<bool(int attempt)>& attempt);

// What one attempt of a step came to: done, worth another attempt (after the pause, or at once),
// or not worth any more.
enum class Try { kDone, kAgain, kAgainAtOnce, kGiveUp };

// The same for a step that may find that going on is no use: kGiveUp ends it at once, without a
// pause, and kAgainAtOnce asks for the next attempt without one. The last attempt's answer: kDone,
// kGiveUp, or kAgain when every attempt asked for another.
Try with_retries(const Attempts& attempts, const std::function<Try(int attempt)>& attempt);

// The WARN text of a failed opening: the attempt (1, 2, ...) and the failed stream.
using OpenFailureText = std::function<std::string(int attempt, const std::ios& stream)>;

// Opens a file for reading (or, below, writing with truncation) under attempts; each failure
// writes a WARN line of category. nullptr when every attempt failed.
std::unique_ptr<std::istream> open_input_with_retries(const std::string& path,
                                                      const Attempts& attempts, uint8_t category,
                                                      const OpenFailureText& failure_text);
std::unique_ptr<std::ostream> open_output_with_retries(const std::string& path,
                                                       const Attempts& attempts, uint8_t category,
                                                       const OpenFailureText& failure_text);

// What a folder made under attempts logs: the DEBUG of success, the WARN of a failed attempt
// (from the attempt and make_folder's error code) and the ERROR once every attempt failed.
struct FolderTexts {
  std::string success;
  std::function<std::string(int attempt, int error)> failure;
  std::string impossible;
};

// Makes a folder under attempts, logged in openv_check; false when every attempt failed.
bool make_folder_with_retries(const std::string& path, const Attempts& attempts,
                              const FolderTexts& texts);

// The WARN text of a failed command: the failures so far (1, 2, ...) and " RET:EXERET/r:c".
using CommandFailureText = std::function<std::string(int failures, const std::string& result)>;

struct CommandOutcome {
  bool succeeded = false;
  CommandResult result;  // of the last attempt
  int failures = 0;
  std::string output;  // of the last attempt
};

struct RetryRule {
  Attempts attempts;
  uint8_t category;
  bool log_command;  // "CMD：" + command at DEBUG before each attempt; never for a password
  // Set: a search whose output does not answer it failed, though the command gave 0 (a "where"
  // that found nothing may say nothing and still succeed).
  std::function<bool(const std::string& output)> found = nullptr;
};

// Runs a command line through the command interpreter until it succeeds, under rule. One that
// refused a value is not run: an ERROR says so, and the outcome is a failure of a command that was
// never started.
CommandOutcome run_with_retries(const CommandLine& command, const RetryRule& rule,
                                const CommandFailureText& failure_text);
