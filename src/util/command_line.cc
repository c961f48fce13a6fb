/*
 * Builds cmd.exe command lines in which each outside value sits inside one pair of double quotes.
 * argument checks the value with is_quotable and the whole quoted text for a trailing backslash,
 * and serial appends only a CheckedSerial. Any refusal sets a flag that never clears, so line()
 * yields nothing, and checked_line turns that nothing into an ERROR through log_refused_command.
 */
#include "util/command_line.h"

#include "log/log.h"
#include "platform/cp932.h"

namespace {

// The last character of value is a backslash, not the trail byte of a double-byte character.
bool ends_with_backslash(const std::string& value) {
  // The flag follows the last character that starts a character: a CP932 trail byte is skipped, so
  // a trail byte equal to a backslash is not taken for one.
  bool backslash = false;
  for (size_t i = 0; i < value.size(); ++i) {
    backslash = value[i] == '\\';
    if (is_cp932_lead_byte(static_cast<unsigned char>(value[i]))) {
      ++i;
    }
  }
  return backslash;
}

}  // namespace

bool is_quotable(const std::string& value) {
  for (char c : value) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above pass, so CP932 text is accepted.
    if (c == '"' || c == '%' || byte < 0x20 || byte == 0x7f) {
      return false;
    }
  }
  return true;
}

bool is_safe_argument(const std::string& value) {
  return is_quotable(value) && !ends_with_backslash(value);
}

CommandLine& CommandLine::text(const std::string& own_text) {
  line_ += own_text;
  return *this;
}

CommandLine& CommandLine::argument(const std::string& value, const std::string& prefix,
                                   const std::string& suffix) {
  // The backslash test covers prefix + value + suffix, since what stands before the closing quote
  // decides it: value "a\" with suffix ".zip" passes.
  if (!is_quotable(value) || ends_with_backslash(prefix + value + suffix)) {
    refused_ = true;
    return *this;
  }
  line_ += '"' + prefix + value + suffix + '"';
  return *this;
}

CommandLine& CommandLine::serial(const CheckedSerial& serial) {
  // Text is still appended after a refusal, but line() never returns it.
  refused_ = refused_ || serial.empty();
  line_ += serial.text();
  return *this;
}

std::optional<std::string> CommandLine::line() const {
  return refused_ ? std::nullopt : std::optional<std::string>(line_);
}

std::optional<std::string> checked_line(const CommandLine& command, uint8_t category,
                                        const std::string& purpose) {
  std::optional<std::string> line = command.line();
  if (!line) {
    log_refused_command(category, purpose);
  }
  return line;
}

void log_refused_command(uint8_t category, const std::string& purpose) {
  write_log(ERROR, category,
            purpose + "に使えない文字(\" % 制御文字 末尾の\\)を含む値があるため、実行しない");
}
