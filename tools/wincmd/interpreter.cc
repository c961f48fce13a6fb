#include "wincmd/interpreter.h"

#include <unistd.h>

#include <algorithm>

#include "wincmd/builtins.h"
#include "wincmd/command_line.h"
#include "wincmd/programs.h"

namespace {

// The standard streams of one command, with what its redirections opened.
class Streams {
 public:
  Streams(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}
  ~Streams() {
    std::fflush(nullptr);
    if (saved_error_ >= 0) {
      dup2(saved_error_, STDERR_FILENO);
      close(saved_error_);
    }
    for (std::FILE* file : opened_) {
      std::fclose(file);
    }
  }
  Streams(const Streams&) = delete;
  Streams& operator=(const Streams&) = delete;

  bool apply(const Redirection& redirection) {
    std::FILE* file = redirection.duplicate == 1   ? out_
                      : redirection.duplicate == 2 ? stderr
                      : redirection.duplicate >= 0 ? nullptr
                                                   : open(redirection);
    if (file == nullptr) {
      return false;
    }
    if (redirection.handle == 0) {
      in_ = file;
    } else if (redirection.handle == 1) {
      out_ = file;
    } else if (redirection.handle == 2) {
      return redirect_error(file);
    }
    return true;
  }

  std::FILE* in() const { return in_; }
  std::FILE* out() const { return out_; }

 private:
  std::FILE* open(const Redirection& redirection) {
    const char* mode = redirection.handle == 0 ? "rb" : redirection.append ? "ab" : "wb";
    std::string path =
        ascii_lower(redirection.target) == "nul" ? "/dev/null" : map_path(redirection.target);
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file != nullptr) {
      opened_.push_back(file);
    }
    return file;
  }

  // Standard error is the process's own: it is swapped for the command's run.
  bool redirect_error(std::FILE* file) {
    std::fflush(stderr);
    if (saved_error_ < 0) {
      saved_error_ = dup(STDERR_FILENO);
    }
    return saved_error_ >= 0 && dup2(fileno(file), STDERR_FILENO) >= 0;
  }

  std::FILE* in_;
  std::FILE* out_;
  std::vector<std::FILE*> opened_;
  int saved_error_ = -1;
};

// cmd reads "dir/b" as "dir /b": a switch may follow a built-in command's name directly.
void split_switch_from_name(Invocation& invocation) {
  const std::string name = invocation.words[0];
  size_t slash = name.find('/');
  if (slash == std::string::npos || slash == 0 ||
      find_builtin(ascii_lower(name.substr(0, slash))) == nullptr) {
    return;
  }
  std::string option = name.substr(slash);
  invocation.words[0] = name.substr(0, slash);
  invocation.words.insert(invocation.words.begin() + 1, option);
  invocation.rest = option + (invocation.rest.empty() ? "" : " " + invocation.rest);
}

// A block "( LINE )" runs its line; the text after the closing bracket is not looked at.
bool is_block(const std::string& command) {
  return !command.empty() && command.front() == '(' && command.find(')') != std::string::npos;
}

// Runs one command; its status, or kErrorlevelUnchanged.
int run_command(const std::string& text, int errorlevel, std::FILE* in, std::FILE* out) {
  std::string command = text.substr(std::min(text.size(), text.find_first_not_of(" \t")));
  if (!command.empty() && command.front() == '@') {
    command = command.substr(1);
  }
  std::vector<Redirection> redirections;
  command = take_redirections(command, redirections);
  Streams streams(in, out);
  for (const Redirection& redirection : redirections) {
    if (!streams.apply(redirection)) {
      return fail_with("The system cannot find the file specified.");
    }
  }
  std::string trimmed = trim(command);
  if (is_block(trimmed)) {
    return run_line(trimmed.substr(1, trimmed.rfind(')') - 1), errorlevel, streams.in(),
                    streams.out());
  }
  Invocation invocation;
  invocation.words = split_words(remove_escapes(command));
  if (invocation.words.empty()) {
    return kErrorlevelUnchanged;
  }
  invocation.rest = remove_escapes(rest_after_first_word(command));
  split_switch_from_name(invocation);
  invocation.in = streams.in();
  invocation.out = streams.out();
  const std::string name = ascii_lower(invocation.words[0]);
  const Builtin* builtin = find_builtin(name);
  // cmd looks for a program in the current folder first, so a where.bat there comes before
  // System32's where.exe; its own commands always come first.
  bool program_here = builtin != nullptr && stands_in_for_program(name) && names_program_here(name);
  return builtin != nullptr && !program_here ? builtin(invocation) : run_program(invocation);
}

// "a | b | c": each stage's output is the next one's input. The stages run one after the other,
// each output kept in a temporary file, which serves the short outputs that go through pipes.
// The status of the last stage, or kErrorlevelUnchanged.
int run_pipeline(const std::vector<std::string>& stages, int errorlevel, std::FILE* in,
                 std::FILE* out) {
  std::FILE* stage_in = in;
  int status = kErrorlevelUnchanged;
  for (size_t i = 0; i < stages.size(); ++i) {
    bool last = i + 1 == stages.size();
    std::FILE* stage_out = last ? out : std::tmpfile();
    if (stage_out == nullptr) {
      return fail_with("The process cannot access the file.");
    }
    status = run_command(stages[i], errorlevel, stage_in, stage_out);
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

// && and || look at whether the command before succeeded, not at ERRORLEVEL: an echo after a
// failed program succeeds, though ERRORLEVEL still holds the program's status.
bool runs_after(Joint joint, bool succeeded) {
  switch (joint) {
    case Joint::kOnSuccess:
      return succeeded;
    case Joint::kOnFailure:
      return !succeeded;
    default:
      return true;
  }
}

}  // namespace

int fail_with(const std::string& message) {
  write_line(stderr, message);
  return 1;
}

int run_line(const std::string& line, int errorlevel, std::FILE* in, std::FILE* out) {
  bool succeeded = true;
  for (const Pipeline& pipeline : split_pipelines(expand_variables(line))) {
    if (!runs_after(pipeline.joint, succeeded)) {
      continue;
    }
    int status = run_pipeline(pipeline.commands, errorlevel, in, out);
    succeeded = status == kErrorlevelUnchanged || status == 0;
    if (status != kErrorlevelUnchanged) {
      errorlevel = status;
    }
  }
  return errorlevel;
}
