/*
 * Builds the pieces that file messages append: a stream's flags, the system's reason a path cannot
 * be opened, and which side of a failed copy to blame. Each overload taking a stream reads its
 * rdstate and defers to the iostate form, so both print the same.
 */
#include "log/message_texts.h"

#include "log/log.h"
#include "log/printable_text.h"
#include "platform/platform.h"

std::string stream_state_text(const std::ios& stream) {
  return stream_state_text(stream.rdstate());
}

std::string stream_state_text(std::ios::iostate state) {
  // fail() counts badbit as well, as std::ios::fail does, so a bad stream shows fail()=1 and
  // bad()=1.
  auto set = [state](std::ios::iostate flags) { return (state & flags) != 0; };
  return text("(rdstate: good()=", state == std::ios::goodbit, ", eof()=", set(std::ios::eofbit),
              ", fail()=", set(std::ios::failbit | std::ios::badbit),
              ", bad()=", set(std::ios::badbit), ")");
}

std::string file_state_text(const std::string& path, const std::ios& stream, bool for_writing) {
  return file_state_text(path, stream.rdstate(), for_writing);
}

std::string file_state_text(const std::string& path, std::ios::iostate state, bool for_writing) {
  // An empty path skips the lookup, leaving only the flags; an open_error of 0 adds nothing
  // either.
  int error = path.empty() ? 0 : platform().open_error(path, for_writing);
  std::string reason = error == 0 ? "" : "(" + printable_text(platform().error_text(error)) + ")";
  return stream_state_text(state) + reason;
}

std::string file_cause_text(const std::string& path, bool for_writing) {
  int error = platform().open_error(path, for_writing);
  return "原因:" + printable_text(path) +
         (for_writing ? "に書き込めない。(" : "を読み込めない。(") +
         (error == 0 ? std::string("理由は分からない")
                     : printable_text(platform().error_text(error))) +
         ")";
}

std::string copy_cause_text(const std::string& source, const std::string& destination) {
  // The source is blamed only when open_error reports a problem reading it; otherwise the cause
  // line names the destination for writing.
  return platform().open_error(source, false) != 0 ? file_cause_text(source, false)
                                                   : file_cause_text(destination, true);
}

std::string line_number_text(int line_number) {
  return text("(", line_number, "行目)");
}
