#include "wincmd/interpreter.h"

#include <cctype>

#include "wincmd/builtins.h"
#include "wincmd/command_line.h"
#include "wincmd/programs.h"

namespace {

std::string lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

std::FILE* open_target(const Redirection& redirection) {
  if (redirection.target.empty()) {
    return stdout;
  }
  if (lower(redirection.target) == "nul") {
    return std::fopen("/dev/null", "wb");
  }
  return std::fopen(map_path(redirection.target).c_str(), redirection.append ? "ab" : "wb");
}

int run_command(const std::string& text) {
  Redirection redirection;
  std::string command = take_redirection(text, redirection);
  Invocation invocation;
  invocation.words = split_words(remove_escapes(command));
  if (invocation.words.empty()) {
    return 0;
  }
  invocation.rest = remove_escapes(rest_after_first_word(command));
  invocation.out = open_target(redirection);
  if (invocation.out == nullptr) {
    return fail_with("The system cannot find the path specified.");
  }
  const Builtin* builtin = find_builtin(lower(invocation.words[0]));
  int status = builtin != nullptr ? builtin(invocation) : run_program(invocation);
  std::fflush(invocation.out);
  if (invocation.out != stdout) {
    std::fclose(invocation.out);
  }
  return status;
}

}  // namespace

void write_line(std::FILE* out, const std::string& text) {
  std::fputs(text.c_str(), out);
  std::fputs("\r\n", out);
}

int fail_with(const std::string& message) {
  write_line(stderr, message);
  return 1;
}

int run_line(const std::string& line) {
  int status = 0;
  for (const std::string& command : split_outside_quotes(expand_variables(line), '&')) {
    status = run_command(trim(command));
  }
  return status;
}
