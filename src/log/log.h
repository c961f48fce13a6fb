// The execution log: one file beside the program, one line per message, with a time stamp, a
// level word and a category tag in front.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

enum LogLevel : uint8_t { TRACE = 1, DEBUG = 2, INFO = 3, WARN = 4, ERROR = 5 };
enum LogCategory : uint8_t { ssh_control = 1, openv_check = 2, storage_ope = 3 };

// Messages below this level are not written. INFO until the run sequence reads the log level.
extern uint8_t log_output_level;

void write_log(uint8_t level, uint8_t category, std::string message);

// The ERROR lines written in this run, whatever the output level (the first 20, each cut to 300
// bytes, their category in front: "[ssh control ] …"), and how many there were in all: what
// decided a failed pass, for its entry in the event log. forget_error_lines starts anew.
const std::vector<std::string>& error_lines();
size_t error_line_count();
void forget_error_lines();
// The first ERROR line written since mark_error_lines (cut as above), kept apart from the 20,
// or "".
void mark_error_lines();
const std::string& first_error_line_since_mark();

// write_log of one category.
inline void log_ssh(uint8_t level, const std::string& message) {
  write_log(level, ssh_control, message);
}
inline void log_openv(uint8_t level, const std::string& message) {
  write_log(level, openv_check, message);
}
inline void log_storage(uint8_t level, const std::string& message) {
  write_log(level, storage_ope, message);
}

// Local time as "YYYY/MM/DD hh:mm:ss", or as "YYYYMMDDhhmmss" when compact.
std::string get_timestamp(bool compact);

// The execution log's file, in the current folder.
constexpr const char* kExecLogName = "ZIVO_WATCH_EXEC_for_k.log";

// Opens the execution log (appending) at path; the pass opens kExecLogName when it starts, tests
// their own.
void open_exec_log(const std::string& path);

// A message built in a text stream: texts, numbers in decimal, truth values as 1 or 0.
template <typename... Parts>
std::string text(const Parts&... parts) {
  std::ostringstream stream;
  (stream << ... << parts);
  return stream.str();
}
