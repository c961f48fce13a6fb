// The retry rule of environment discovery: at most four attempts, and a pause of 10 s after every
// failed attempt, the last one included.
#pragma once

#include <cstdint>
#include <functional>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "util/retried_command.h"

constexpr int kDiscoveryAttempts = 4;
constexpr unsigned kDiscoveryPauseMs = 10000;

// The WARN text of a failed opening: attempt (1 to 4) and the failed stream.
using OpenFailureText = std::function<std::string(int attempt, const std::ios& stream)>;

// Opens a file for reading (or, below, writing with truncation) under the retry rule; each
// failure writes a WARN line (category openv_check). nullptr after four failures.
std::unique_ptr<std::istream> open_input_with_retries(const std::string& path,
                                                      const OpenFailureText& failure_text);
std::unique_ptr<std::ostream> open_output_with_retries(const std::string& path,
                                                       const OpenFailureText& failure_text);

// The texts of a copy under the retry rule.
struct CopyTexts {
  const char* success;     // DEBUG, openv_check
  const char* failure;     // WARN, openv_check, followed by the attempt and ")"
  const char* impossible;  // ERROR, storage_ope, after the fourth failure
};

// Copies a file under the retry rule; false after four failures.
bool copy_with_retries(const std::string& source, const std::string& destination,
                       const CopyTexts& texts);

// The retry rule of discovery's commands, in category.
RetryRule discovery_rule(uint8_t category);
