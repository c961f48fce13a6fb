#include "util/exec_command.h"

#include "log/log.h"
#include "platform/platform.h"

bool exec_command(const std::string& command, std::string& output, int& return_code) {
  auto pipe = platform().open_pipe(command);
  if (!pipe) {
    return_code = -1;
    return false;
  }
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
  return_code = pipe->close();
  if (cut) {
    // A cut output would be taken for the whole one: the command fails instead.
    write_log(ERROR, openv_check,
              text("コマンドの出力が上限(", kMaxCommandOutput, "バイト)を超えたため、失敗とする。(",
                   program_name(command), ")"));
    return_code = kOutputOverBound;
  }
  return true;
}

std::string program_name(const std::string& command) {
  if (!command.empty() && command[0] == '"') {
    size_t end = command.find('"', 1);
    return command.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return command.substr(0, command.find(' '));
}

bool exec_deletion(const std::string& command, const std::string& path, std::string& output,
                   int& return_code, bool& started) {
  started = exec_command(command, output, return_code);
  return started && return_code == 0 && platform().stat_path(path) != 0;
}

std::string exec_result_text(bool started, int return_code) {
  return text(" RET:EXERET/", started, ":", return_code);
}
