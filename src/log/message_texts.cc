#include "log/message_texts.h"

#include "log/log.h"

std::string stream_state_text(const std::ios& stream) {
  return text("(rdstate: good()=", stream.good(), ", eof()=", stream.eof(),
              ", fail()=", stream.fail(), ", bad()=", stream.bad(), ")");
}

std::string line_number_text(int line_number) {
  return text("(", line_number, "行目)");
}
