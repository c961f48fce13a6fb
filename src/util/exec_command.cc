#include "util/exec_command.h"

#include <optional>
#include <vector>

#include "log/log.h"
#include "log/printable_text.h"
#include "platform/cp932.h"
#include "platform/platform.h"
#include "util/environment_limit.h"

namespace {

constexpr unsigned kLocalCommandTimeLimitMs = 60 * 60 * 1000;

// The messages of a finished command: its standard error at DEBUG, an overrun at fault_level.
void log_outcome(const std::string& command, int return_code, const std::string& error_output,
                 bool show_error_output, uint8_t fault_level) {
  if (return_code == kCommandTimedOut) {
    write_log(fault_level, openv_check,
              text("コマンドが制限時間(", command_time_limit_ms() / 1000,
                   "秒)内に終わらなかったため、終了させた。(", program_name(command), ")"));
  }
  if (show_error_output && !error_output.empty()) {
    write_log(DEBUG, openv_check,
              text("stdErr(", program_name(command), ", ret:", return_code, "):", error_output));
  }
}

}  // namespace

unsigned command_time_limit_ms() {
  return limit_from_environment("ZIVO_COMMAND_TIME_LIMIT_MS", kLocalCommandTimeLimitMs);
}

CommandResult exec_command(const CommandLine& command_line, std::string& output,
                           bool show_error_output, uint8_t fault_level) {
  CommandResult result;
  std::optional<std::string> line = checked_line(command_line, openv_check, "コマンド");
  if (!line) {
    return result;
  }
  const std::string& command = *line;
  std::unique_ptr<CommandPipe> pipe;
  result.system_error = platform().open_pipe(command, command_time_limit_ms(), pipe);
  if (result.system_error != 0) {
    return result;
  }
  result.started = true;
  // The output is read to its end so that the command can finish, but only so much of it is kept
  // that no command can exhaust the memory.
  char buffer[256];
  bool cut = false;
  while (pipe->read_line(buffer, sizeof buffer)) {
    if (output.size() < kMaxCommandOutput) {
      output += buffer;
    } else {
      cut = true;
    }
  }
  result.exit_status = pipe->close();
  log_outcome(command, result.exit_status, pipe->error_output(), show_error_output, fault_level);
  if (pipe->output_cut()) {
    write_log(WARN, openv_check,
              "コマンドの終了後も出力が続いたため、読むのをやめた。(" +
                  printable_text(program_name(command)) + ")");
  }
  if (cut && result.exit_status != kCommandTimedOut) {
    // A cut output would be taken for the whole one: the command fails instead.
    write_log(fault_level, openv_check,
              text("コマンドの出力が上限(", kMaxCommandOutput, "バイト)を超えたため、失敗とする。(",
                   program_name(command), ")"));
    result.exit_status = kOutputOverBound;
  }
  return result;
}

CommandResult run_command(const CommandLine& command_line) {
  CommandResult result;
  std::optional<std::string> line = checked_line(command_line, openv_check, "コマンド");
  if (!line) {
    return result;
  }
  std::string error_output;
  int exit_status = 0;
  result.system_error =
      platform().run_system(*line, command_time_limit_ms(), error_output, exit_status);
  if (result.system_error == 0) {
    result.started = true;
    result.exit_status = exit_status;
    log_outcome(*line, exit_status, error_output, true, ERROR);
  }
  return result;
}

namespace {

// The first word of one command of a line, or what its first pair of quotes holds.
std::string first_word(const std::string& command) {
  size_t start = command.find_first_not_of(' ');
  if (start == std::string::npos) {
    return "";
  }
  if (command[start] == '"') {
    size_t end = command.find('"', start + 1);
    return command.substr(start + 1,
                          end == std::string::npos ? std::string::npos : end - start - 1);
  }
  return command.substr(start, command.find(' ', start) - start);
}

// The commands of a line, split where cmd splits them: at & and | outside quotes and escapes.
std::vector<std::string> commands_of(const std::string& line) {
  std::vector<std::string> commands(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (!quoted && c == '^' && i + 1 < line.size()) {
      commands.back() += line.substr(i++, 2);
    } else if (!quoted && (c == '&' || c == '|')) {
      if (!commands.back().empty()) {
        commands.emplace_back();
      }
    } else {
      quoted ^= c == '"';
      commands.back() += c;
    }
  }
  return commands;
}

// cmd's own commands, which prepare a line's program ("cd /d ... & echo | tool").
bool is_builtin(std::string word) {
  word = ascii_lower(word.substr(0, word.find('/')));
  for (const char* builtin : {"cd", "chdir", "echo", "set", "dir", "rd", "rmdir", "del", "erase",
                              "copy", "type", "for", "if", "rem"}) {
    if (word == builtin) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string program_name(const std::string& command) {
  std::vector<std::string> commands = commands_of(command);
  for (const std::string& part : commands) {
    std::string word = first_word(part);
    if (!is_builtin(word)) {
      return word;
    }
  }
  return first_word(commands.front());
}

bool exec_deletion(const CommandLine& command, const std::string& path, std::string& output,
                   CommandResult& result) {
  result = exec_command(command, output);
  return result.succeeded() && platform().stat_path(path) != 0;
}

std::string exec_result_text(const CommandResult& result) {
  return text(" RET:EXERET/", result.started, ":", result.exit_status);
}
