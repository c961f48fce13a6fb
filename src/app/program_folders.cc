/*
 * Prepares the program's folders and the machine-wide variable ZIVO_STORAGE_PATH, logging each
 * step through log_openv. rawdata and release are created when missing, with retries. tmp and
 * tmp_env are removed with "rd /s /q" and then created anew. When the variable is unset, SETX /M
 * registers the program folder's release path. When it names another release folder, it is
 * registered again. Otherwise it is confirmed through "set ZIVO_STORAGE_PATH", and a SETX of the
 * current value follows when set does not show it.
 */
#include "app/program_folders.h"

#include <optional>
#include <string>

#include "log/log.h"
#include "platform/platform.h"
#include "util/command_line.h"
#include "util/exec_command.h"
#include "util/program_path.h"
#include "util/retry.h"
#include "util/text_lines.h"

namespace {

bool make_output_folder(const std::string& name) {
  log_openv(TRACE, name + "フォルダの存在を確認する。");
  // A stat result of 0 means the folder is already there. Any other value is logged as its error
  // code, and creation is retried up to kLocalAttempts times.
  int error = platform().stat_path(name);
  if (error == 0) {
    log_openv(DEBUG, "既に" + name + "フォルダが作成されていた。");
    return true;
  }
  log_openv(DEBUG,
            text(name, "フォルダが無かった。(ret:", kRuntimeFailure, ")[errno:", error, "]"));
  return make_folder_with_retries(name, kLocalAttempts,
                                  {name + "フォルダの作成に成功した。",
                                   [&](int attempt, int error) {
                                     return text(
                                         name, "フォルダの作成に失敗した。(リトライ回数:", attempt,
                                         ")(ret:", kRuntimeFailure, ") [errno:", error, "]");
                                   },
                                   name + "フォルダの作成不可"});
}

// The SETX command line that registers value as ZIVO_STORAGE_PATH, then redirect.
CommandLine setx_line(const std::string& value, const std::string& redirect) {
  // The value is passed through argument(), while the redirect is appended as plain text. " > nul"
  // hides SETX's output; an empty redirect leaves it shown.
  return CommandLine("SETX /M ZIVO_STORAGE_PATH ").argument(value).text(redirect);
}

// Runs a SETX registration; prefix names the situation in its messages.
bool run_setx(const CommandLine& line, const std::string& prefix) {
  // line() yields nothing for a command line that is refused. Nothing runs then, and only the
  // refusal is logged.
  std::optional<std::string> checked = line.line();
  if (!checked) {
    log_refused_command(openv_check, prefix + "setxコマンド");
    return false;
  }
  const std::string& command = *checked;
  CommandResult result = run_command(line);
  if (!result.succeeded()) {
    int error = result.system_error;
    log_openv(ERROR, text(prefix, "setxコマンド実行エラー [errno:", error, "]"));
    log_openv(DEBUG, text(prefix, "setxコマンド実行エラー(", command, ") [errno:", error, "]"));
    log_openv(DEBUG, prefix + "setxコマンド実行エラー" + exec_result_text(result));
    return false;
  }
  log_openv(INFO, prefix + "setxコマンド実行成功");
  log_openv(DEBUG, prefix + "setxコマンド実行成功(" + command + ")");
  return true;
}

// Registers the release folder of the program's own folder; what it says first tells why.
bool register_release_folder(const std::string& folder) {
  // "release" is appended to the program folder with no separator added, the same way
  // register_storage_path builds the path it compares against.
  CommandLine command = setx_line(folder + "release", " > nul");
  log_openv(INFO, "GetModuleFileName()情報を元にパス情報を生成");
  log_openv(DEBUG,
            "GetModuleFileName()情報を元にパス情報を生成(" + command.line().value_or("") + ")");
  return run_setx(command, "");
}

bool register_from_module_path() {
  log_openv(DEBUG, "環境変数ZIVO_STORAGE_PATHがNULLだった。環境変数の設定処理を開始する。");
  std::string folder;
  // Returns false, and runs no SETX, when the program folder cannot be determined.
  return program_folder(folder) && register_release_folder(folder);
}

bool confirm_registration(const std::string& value) {
  log_openv(DEBUG, "[取得した環境変数] ZIVO_STORAGE_PATH:" + value);
  std::string output;
  CommandResult result = exec_command(CommandLine("set ZIVO_STORAGE_PATH"), output);
  if (!result.succeeded()) {
    log_openv(ERROR, "set ZIVO_STORAGE_PATHの実行コマンドエラー");
    return false;
  }
  std::string line = first_line(output);
  log_openv(DEBUG, text("set ZIVO_STORAGE_PATHの実行結果:", line, ", ret:", result.exit_status));
  log_openv(DEBUG, "buffの実行結果:" + line);
  // The first output line must start with "ZIVO_STORAGE_PATH=". Otherwise the value getenv
  // returned is registered again, with SETX's output not redirected.
  if (line.rfind("ZIVO_STORAGE_PATH=", 0) == 0) {
    log_openv(DEBUG, "getenv(ZIVO_STORAGE_PATH)有効/set ZIVO_STORAGE_PATH有効");
    return true;
  }
  return run_setx(setx_line(value, ""), "[getenv有効/set無効時] ");
}

bool delete_work_folder(const std::string& name) {
  if (platform().stat_path(name) != 0) {
    log_openv(DEBUG, name + "フォルダは存在しない");
    return true;
  }
  log_openv(DEBUG, name + "フォルダは存在するため、削除する");
  std::string output;
  CommandResult result;
  // Only tmp and tmp_env, by their names.
  const CommandLine command = CommandLine("rd /s /q ").text(name);
  // The line is checked before exec_deletion runs. A refused line counts as a failed deletion.
  if (checked_line(command, openv_check, name + "フォルダの削除") &&
      exec_deletion(command, name, output, result)) {
    log_openv(DEBUG, name + "フォルダの削除完了");
    return true;
  }
  log_openv(ERROR, name + "フォルダの削除失敗");
  return false;
}

bool create_work_folder(const std::string& name) {
  // Unlike make_output_folder, creation is tried once, with no retries.
  if (platform().make_folder(name) != 0) {
    log_openv(ERROR, name + "フォルダの作成に失敗した。");
    return false;
  }
  log_openv(DEBUG, name + "フォルダの作成に成功した。");
  return true;
}

}  // namespace

bool make_output_folders() {
  // rawdata is created first, and release is not tried once rawdata fails.
  return make_output_folder("rawdata") && make_output_folder("release");
}

bool register_storage_path() {
  log_openv(TRACE, "環境変数ZIVO_STORAGE_PATHの登録状況を確認する。");
  auto value = platform().get_env("ZIVO_STORAGE_PATH");
  if (!value) {
    return register_from_module_path();
  }
  std::string folder;
  // If the program folder cannot be found, the existing value is kept and only confirmed.
  if (!program_folder(folder) || same_folder(*value, folder + "release")) {
    return confirm_registration(*value);
  }
  // A value left from a program folder that moved names the wrong release: it is registered
  // anew. Other tools still find the old value meanwhile, so a failure costs no collection.
  log_openv(DEBUG, "環境変数ZIVO_STORAGE_PATHが本ツールのreleaseフォルダと異なっていた(" + *value +
                       ")。環境変数の設定処理を開始する。");
  if (!register_release_folder(folder)) {
    log_openv(WARN, "環境変数ZIVO_STORAGE_PATHを登録し直せなかったが、処理を続ける。");
  }
  return true;
}

bool delete_scratch_folders() {
  // Both deletions run before their results are combined, so tmp_env is removed even when tmp
  // could not be.
  bool tmp_deleted = delete_work_folder("tmp");
  bool tmp_env_deleted = delete_work_folder("tmp_env");
  return tmp_deleted && tmp_env_deleted;
}

bool create_scratch_folders() {
  // tmp_env is created only after tmp was created.
  return create_work_folder("tmp") && create_work_folder("tmp_env");
}
