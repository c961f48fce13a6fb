#include "log/message_texts.h"

#include "log/log.h"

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
