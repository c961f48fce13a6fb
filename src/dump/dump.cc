/*
 * Takes an array's controller dump in four steps, each of which ends the chain with false when it
 * fails. It checks that Dump_MoreRapid.bat exists under the array's folder, then finds the program
 * folder, then makes a timestamped dump folder in the work folder. Last, it runs the batch file
 * and judges success by finding hdcp.tgz.
 */
#include "dump/dump.h"

#include <optional>

#include "discovery/environment.h"
#include "log/log.h"
#include "util/archive_name.h"
#include "util/command_line.h"
#include "util/exec_command.h"
#include "util/program_path.h"
#include "util/retry.h"

namespace {

constexpr unsigned kAttemptPauseMs = 10000;

// The array's folder in the management software's tree, in double quotes.
CommandLine& vendor_folder(CommandLine& line, const std::string& folder_name) {
  return line.argument(folder_name, "%SVP_HOME%\\wk\\", "\\DKC200\\mp\\pc");
}

bool batch_file_available(const std::string& folder_name) {
  CommandLine search("where /r ");
  vendor_folder(search, folder_name).text(" Dump_MoreRapid.bat");
  // No line means the search command could not be built; the search is not run and no dump is
  // taken.
  std::optional<std::string> line = checked_line(search, openv_check, "DUMP取得判定");
  if (!line) {
    return false;
  }
  write_log(DEBUG, openv_check, "CMD:" + *line);
  std::string output;
  // where exits nonzero when it finds nothing, so a missing batch file arrives here as a failed
  // result.
  CommandResult result = exec_command(search, output);
  if (!result.succeeded()) {
    write_log(WARN, openv_check, "DUMP取得判定：不可" + exec_result_text(result));
    return false;
  }
  write_log(DEBUG, openv_check, "DUMP取得判定：可" + exec_result_text(result));
  return true;
}

bool make_dump_folder(const std::string& dump_folder, int retry) {
  write_log(DEBUG, openv_check, "dump_dir:" + dump_folder);
  // The dump folder is tried retry times, not once and retry times more.
  return make_folder_with_retries(
      dump_folder, {retry, 0},
      {"Dump格納用ディレクトリの作成に成功しました。",
       [](int attempt, int error) {
         return text("DUMP格納用ディレクトリの作成に失敗しました。(return:", true,
                     ")[errno:", error, "[リトライ回数:", attempt, "]");
       },
       "ディレクトリの作成不可"});
}

// Runs the batch file until the dump file is found, retry + 1 times, 10 s after each failure.
bool run_batch_file(const std::string& folder_name, const std::string& dump_path, int retry) {
  CommandLine dump("cd /d ");
  vendor_folder(dump, folder_name).text(" & echo | Dump_MoreRapid.bat ").argument(dump_path);
  // The batch file's exit code alone is not trusted: an attempt counts only when hdcp.tgz turns up
  // under the dump path.
  const CommandLine search = CommandLine("where /r ").argument(dump_path).text(" hdcp.tgz");
  std::optional<std::string> dump_line = dump.line();
  std::optional<std::string> search_line = search.line();
  // Both lines are checked before any run, so a command that cannot be built fails once, without
  // retries or pauses.
  if (!dump_line || !search_line) {
    log_refused_command(storage_ope, "DUMP取得コマンド");
    write_log(ERROR, storage_ope, "DUMP取得コマンド不可");
    return false;
  }
  write_log(DEBUG, storage_ope, "CMD :" + *dump_line);
  // With retry 2, the batch file runs at most 3 times, with a 10 s pause after each failed run.
  bool dumped = with_retries(once_and_retries(retry, kAttemptPauseMs), [&](int) {
    std::string output;
    CommandResult result = exec_command(dump, output);
    if (!result.succeeded()) {
      write_log(WARN, storage_ope, "DUMP取得コマンド失敗" + exec_result_text(result));
      return false;
    }
    write_log(DEBUG, storage_ope, "CMD：" + *search_line);
    // Cleared so that the search's stdOut line shows only its own output.
    output.clear();
    result = exec_command(search, output);
    if (result.succeeded()) {
      write_log(DEBUG, storage_ope, "DUMP取得成功" + exec_result_text(result));
      write_log(DEBUG, storage_ope, "stdOut:" + output);
      return true;
    }
    write_log(WARN, storage_ope, "DUMP取得失敗" + exec_result_text(result));
    return false;
  });
  if (!dumped) {
    // Whatever the attempts' mix of failed commands and missing files: no dump.
    write_log(ERROR, storage_ope, "DUMP取得コマンド不可");
  }
  return dumped;
}

}  // namespace

bool collect_dump(const AttemptContext& attempt) {
  const std::string& folder_name = attempt.array.folder_name;
  if (!batch_file_available(folder_name)) {
    return false;
  }
  std::string folder;
  if (!program_folder(folder)) {
    return false;
  }
  write_log(DEBUG, openv_check,
            "GetModuleFileName()情報を元にインストールパス情報を取得(" + folder + ")");
  // For example, dump_<serial>_<14-digit compact timestamp>; a failed clock gives the fixed
  // fallback timestamp, so two such runs share a name.
  std::string dump_folder =
      attempt.work_folder + "\\dump_" + attempt.serial.text() + "_" + get_timestamp(true);
  if (!make_dump_folder(dump_folder, kRemoteRetries)) {
    return false;
  }
  // The batch file runs after cd /d into the vendor folder, so the dump folder is passed with the
  // program folder in front of it.
  return run_batch_file(folder_name, folder + dump_folder, kRemoteRetries);
}
