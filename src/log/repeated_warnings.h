// WARNs about the lines of one answer or file, which may hold any number of bad lines: the first
// few in full, then one line with the count of the rest, so that no answer can flood the log.
#pragma once

#include <cstdint>
#include <string>

constexpr int kWarningsShown = 10;

class RepeatedWarnings {
 public:
  // subject: what the warnings are about, for the closing count ("LDEV#列に届かない行").
  RepeatedWarnings(uint8_t category, std::string subject);
  // Writes the count of the warnings left out, if any.
  ~RepeatedWarnings();
  RepeatedWarnings(const RepeatedWarnings&) = delete;
  RepeatedWarnings& operator=(const RepeatedWarnings&) = delete;

  // A WARN, while fewer than kWarningsShown were written.
  void warn(const std::string& message);

 private:
  uint8_t category_;
  std::string subject_;
  long long count_ = 0;
};
