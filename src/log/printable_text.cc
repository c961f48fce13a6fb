/*
 * Turns outside bytes into text the log can carry. printable_text keeps ASCII 0x20 to 0x7E and
 * whatever the platform accepts as a code page 932 character, escaping each other byte.
 * log_safe_text runs it line by line, so a message keeps its own line breaks while no later line
 * can pass for a new log entry.
 */
#include "log/printable_text.h"

#include <cctype>
#include <cstdio>

#include "platform/cp932.h"
#include "platform/platform.h"

namespace {

std::string escaped(unsigned char c) {
  switch (c) {
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    default: {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02X", c);
      return text;
    }
  }
}

// "2026/12/13 00:00:00": the shape that begins every line of the log.
bool looks_like_time_stamp(const std::string& line) {
  const char* shape = "dddd/dd/dd dd:dd:dd";
  size_t i = 0;
  for (; shape[i] != '\0' && i < line.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) {
      return false;
    }
  }
  return shape[i] == '\0';
}

}  // namespace

std::string printable_text(const std::string& outside) {
  std::string shown;
  shown.reserve(outside.size());
  for (size_t i = 0; i < outside.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(outside[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += outside[i];
      continue;
    }
    // A lead byte and the byte after it stand or fall together, as one character.
    unsigned char next = i + 1 < outside.size() ? static_cast<unsigned char>(outside[i + 1]) : 0;
    // Trail bytes run 0x40 to 0xFC without 0x7F; a lead byte followed by anything else, or by
    // nothing, is taken as one byte on its own.
    bool pair = is_cp932_lead_byte(c) && next >= 0x40 && next != 0x7F && next <= 0xFC;
    std::string character = outside.substr(i, pair ? 2 : 1);
    // Bytes below 0x80 that reach here are controls or 0x7F, so they are escaped without asking
    // the platform.
    if (c >= 0x80 && platform().is_cp932_character(character)) {
      shown += character;
    } else {
      for (char byte : character) {
        shown += escaped(static_cast<unsigned char>(byte));
      }
    }
    i += character.size() - 1;
  }
  return shown;
}

std::string log_safe_text(const std::string& message) {
  std::string safe;
  safe.reserve(message.size());
  size_t start = 0;
  for (;;) {
    size_t end = message.find('\n', start);
    std::string line = message.substr(start, end == std::string::npos ? end : end - start);
    // A later line starting with a time stamp gets a leading blank; the first line, which the
    // log's own stamp precedes, never does.
    if (start > 0 && looks_like_time_stamp(line)) {
      safe += ' ';
    }
    safe += printable_text(line);
    if (end == std::string::npos) {
      return safe;
    }
    safe += '\n';
    start = end + 1;
  }
}
