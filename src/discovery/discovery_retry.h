// The retry rule of environment discovery: at most four attempts, and a pause of 10 s after every
// failed attempt, the last one included.
#pragma once

#include <cstdint>
#include <string>

#include "util/retry.h"

constexpr Attempts kDiscoveryAttempts{4, 10000};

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

// Opens a discovery file for reading (or writing) under the retry rule; WARN lines of openv_check.
std::unique_ptr<std::istream> open_discovery_input(const std::string& path,
                                                   const OpenFailureText& failure_text);
std::unique_ptr<std::ostream> open_discovery_output(const std::string& path,
                                                    const OpenFailureText& failure_text);
