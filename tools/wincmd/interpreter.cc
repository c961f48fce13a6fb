#include "wincmd/interpreter.h"

#include "wincmd/builtins.h"
#include "wincmd/command_line.h"
#include "wincmd/programs.h"

namespace {

std::FILE* open_target(const Redirection& redirection, std::FILE* out) {
  if (redirection.target.empty()) {
    return out;
  }
  if (to_lower(redirection.target) == "nul") {
    return std::fopen("/dev/null", "wb");
  }
  return std::fopen(map_path(redirection.target).c_str(), redirection.append ? "ab" : "wb");
}

// cmd reads "dir/b" as "dir /b": a switch may follow a built-in command's name directly.
void split_switch_from_name(Invocation& invocation) {
  const std::string name = invocation.words[0];
  size_t slash = name.find('/');
  if (slash == std::string::npos || slash == 0 ||
      find_builtin(to_lower(name.substr(0, slash))) == nullptr) {
    return;
  }
  std::string option = name.substr(slash);
  invocation.words[0] = name.substr(0, slash);
  invocation.words.insert(invocation.words.begin() + 1, option);
  invocation.rest = option + (invocation.rest.empty() ? "" : " " + invocation.rest);
}

int run_command(const std::string& text, std::FILE* in, std::FILE* out) {
  Redirection redirection;
  std::string command = take_redirection(text, redirection);
  Invocation invocation;
  invocation.words = split_words(remove_escapes(command));
  if (invocation.words.empty()) {
    return 0;
  }
  invocation.rest = remove_escapes(rest_after_first_word(command));
  split_switch_from_name(invocation);
  invocation.in = in;
  invocation.out = open_target(redirection, out);
  if (invocation.out == nullptr) {
    return fail_with("The system cannot find the path specified.");
  }
  const Builtin* builtin = find_builtin(to_lower(invocation.words[0]));
  int status = builtin != nullptr ? builtin(invocation) : run_program(invocation);
  std::fflush(invocation.out);
  if (invocation.out != out) {
    std::fclose(invocation.out);
  }
  return status;
}

// "a | b | c": each stage's output is the next one's input. The stages run one after the other,
// each output kept in a temporary file, which serves the short outputs that go through pipes.
int run_pipeline(const std::vector<std::string>& stages, std::FILE* in, std::FILE* out) {
  std::FILE* stage_in = in;
  int status = 0;
  for (size_t i = 0; i < stages.size(); ++i) {
    bool last = i + 1 == stages.size();
    std::FILE* stage_out = last ? out : std::tmpfile();
    if (stage_out == nullptr) {
      return fail_with("The process cannot access the file.");
    }
    status = run_command(trim(stages[i]), stage_in, stage_out);
    if (stage_in != in) {
      std::fclose(stage_in);
    }
    if (!last) {
      std::rewind(stage_out);
      stage_in = stage_out;
    }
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

int run_line(const std::string& line, std::FILE* in, std::FILE* out) {
  int status = 0;
  for (const std::string& command : split_outside_quotes(expand_variables(line), '&')) {
    status = run_pipeline(split_outside_quotes(command, '|'), in, out);
  }
  return status;
}
