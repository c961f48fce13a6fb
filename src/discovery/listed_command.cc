/*
 * Runs one discovery command and logs its line, its result and, on success only, its output.
 */
#include "discovery/listed_command.h"

#include "log/log.h"
#include "util/exec_command.h"

bool run_listed(const CommandLine& command, const char* failure, const char* success,
                const char* result_text, std::string& output) {
  // A line that cannot be built is logged as empty.
  write_log(DEBUG, storage_ope, "CMD：" + command.line().value_or(""));
  CommandResult result = exec_command(command, output);
  std::string result_line = exec_result_text(result);
  if (!result.succeeded()) {
    write_log(ERROR, storage_ope, failure + result_line);
    return false;
  }
  write_log(DEBUG, storage_ope, success + result_line);
  write_log(DEBUG, storage_ope, result_text + output);
  return true;
}
