#include "log/message_texts.h"

#include <cstdio>

#include "log/log.h"
#include "platform/cp932.h"
#include "platform/platform.h"

std::string stream_state_text(const std::ios& stream) {
  return stream_state_text(stream.rdstate());
}

std::string stream_state_text(std::ios::iostate state) {
  auto set = [state](std::ios::iostate flags) { return (state & flags) != 0; };
  return text("(rdstate: good()=", state == std::ios::goodbit, ", eof()=", set(std::ios::eofbit),
              ", fail()=", set(std::ios::failbit | std::ios::badbit),
              ", bad()=", set(std::ios::badbit), ")");
}

std::string line_number_text(int line_number) {
  return text("(", line_number, "行目)");
}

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

}  // namespace

std::string printable_text(const std::string& outside) {
  std::string shown;
  for (size_t i = 0; i < outside.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(outside[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += outside[i];
      continue;
    }
    // A lead byte and the byte after it stand or fall together, as one character.
    unsigned char next = i + 1 < outside.size() ? static_cast<unsigned char>(outside[i + 1]) : 0;
    bool pair = is_cp932_lead_byte(c) && next >= 0x40 && next != 0x7F && next <= 0xFC;
    std::string character = outside.substr(i, pair ? 2 : 1);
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
