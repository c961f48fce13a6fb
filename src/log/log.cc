#include "log/log.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <ostream>

#include "log/printable_text.h"
#include "platform/platform.h"

uint8_t log_output_level = INFO;

namespace {

// The one process-wide sink, opened when a pass starts and kept to the end of the process. Until
// it is opened, and when it cannot be opened, every line is silently dropped.
std::unique_ptr<std::ostream> exec_log;

const char* level_word(uint8_t level) {
  switch (level) {
    case TRACE:
      return " TRACE:";
    case DEBUG:
      return " DEBUG:";
    case INFO:
      return " INFO :";
    case WARN:
      return " WARN :";
    case ERROR:
      return " ERROR:";
    default:
      return " UNDEF:";
  }
}

const char* category_tag(uint8_t category) {
  switch (category) {
    case ssh_control:
      return " [ssh control ] ";
    case openv_check:
      return " [openv check ] ";
    case storage_ope:
      return " [storage ope ] ";
    default:
      return " [unknown func] ";
  }
}

// The ERROR lines of the run, the first ones, each cut: enough to show what decided a pass.
constexpr size_t kNotedErrors = 20;
constexpr size_t kNotedLength = 300;

struct NotedErrors {
  std::vector<std::string> lines;
  size_t count = 0;
  // The first ERROR line since the last mark, apart from the lines kept: an array's cause is
  // kept however many ERRORs the arrays before it wrote.
  std::string first_since_mark;
};

NotedErrors& noted_errors() {
  static NotedErrors errors;
  return errors;
}

void note_error_line(const std::string& line) {
  NotedErrors& errors = noted_errors();
  if (errors.lines.size() < kNotedErrors) {
    errors.lines.push_back(line.substr(0, kNotedLength));
  }
  if (errors.first_since_mark.empty()) {
    errors.first_since_mark = line.substr(0, kNotedLength);
  }
  ++errors.count;
}

}  // namespace

void open_exec_log(const std::string& path) {
  exec_log = platform().open_output(path, true, FileMode::kText);
}

const std::vector<std::string>& error_lines() {
  return noted_errors().lines;
}

size_t error_line_count() {
  return noted_errors().count;
}

void mark_error_lines() {
  noted_errors().first_since_mark.clear();
}

const std::string& first_error_line_since_mark() {
  return noted_errors().first_since_mark;
}

void forget_error_lines() {
  noted_errors() = NotedErrors();
}

void write_log(uint8_t level, uint8_t category, std::string message) {
  if (level == ERROR) {
    note_error_line(std::string(category_tag(category) + 1) + log_safe_text(message));
  }
  if (level < log_output_level || !exec_log) {
    return;
  }
  *exec_log << get_timestamp(false) << level_word(level) << category_tag(category)
            << log_safe_text(message) << '\n';
  exec_log->flush();
}

std::string get_timestamp(bool compact) {
  std::tm now{};
  if (platform().local_time(now) != 0) {
    return compact ? "19000101000000" : "1900/01/01 00:00:00";
  }
  char buffer[64];
  std::snprintf(
      buffer, sizeof buffer, compact ? "%d%02d%02d%02d%02d%02d" : "%d/%02d/%02d %02d:%02d:%02d",
      now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  return buffer;
}
