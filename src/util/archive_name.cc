/*
 * Checks and builds the names of collection archives. is_serial_text accepts 1 to kMaxSerialLength
 * ASCII letters or digits, and CheckedSerial keeps a text only when that check passes.
 * archive_base_name joins prefix, serial, "_" and time stamp, and parse_archive_name splits such a
 * name again, applying the same serial check and requiring an all-digit time stamp of
 * kTimestampLength.
 */
#include "util/archive_name.h"

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An empty text counts as all digits here; the length check in parse_archive_name keeps an empty
// time stamp from reaching this.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_serial_text(std::string_view serial) {
  if (serial.empty() || serial.size() > kMaxSerialLength) {
    return false;
  }
  for (char c : serial) {
    if (!is_digit(c) && !is_letter(c)) {
      return false;
    }
  }
  return true;
}

// On a failed check the default, empty serial comes back, and CommandLine::serial refuses a line
// given one.
CheckedSerial CheckedSerial::check(std::string_view text) {
  CheckedSerial serial;
  if (is_serial_text(text)) {
    serial.text_ = text;
  }
  return serial;
}

std::string archive_base_name(const std::string& serial, const std::string& timestamp) {
  return std::string(kArchivePrefix) + serial + "_" + timestamp;
}

std::optional<ArchiveName> parse_archive_name(std::string_view name, std::string_view suffix) {
  // The strict <= demands at least one character between prefix and suffix: "RIZAvazuve_.zip" with
  // ".zip" is 15 bytes, 11 + 4 = 15, so it is rejected.
  if (name.size() <= kArchivePrefix.size() + suffix.size() ||
      name.substr(0, kArchivePrefix.size()) != kArchivePrefix ||
      name.substr(name.size() - suffix.size()) != suffix) {
    return std::nullopt;
  }
  std::string_view fields =
      name.substr(kArchivePrefix.size(), name.size() - kArchivePrefix.size() - suffix.size());
  // The first underscore ends the serial; since a serial holds no underscore, any later one falls
  // into the time stamp and fails the digit check.
  size_t separator = fields.find('_');
  if (separator == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view serial = fields.substr(0, separator);
  std::string_view timestamp = fields.substr(separator + 1);
  if (!is_serial_text(serial) || timestamp.size() != kTimestampLength || !all_digits(timestamp)) {
    return std::nullopt;
  }
  return ArchiveName{std::string(serial), std::string(timestamp)};
}
