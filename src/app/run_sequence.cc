#include "app/run_sequence.h"

#include <cstdio>
#include <string>

#include "app/collection_cycle.h"
#include "app/program_folders.h"
#include "archive/archive_list.h"
#include "archive/archive_purge.h"
#include "discovery/discovery.h"
#include "discovery/environment.h"
#include "log/log.h"
#include "log/log_level.h"
#include "log/pass_event.h"
#include "platform/platform.h"
#include "util/environment_limit.h"
#include "util/program_path.h"
#include "util/text_lines.h"

namespace {

constexpr const char* kPassLock = "zivo_watch.lock";

// The outcome of the command line: go on with the run, or end with an exit code.
enum class Options { kRun, kVersion, kInvalid };

Options check_options(int argument_count, const char* const* arguments) {
  if (argument_count == 0) {
    return Options::kRun;
  }
  if (argument_count >= 2) {
    write_log(ERROR, openv_check,
              "不正オプションを指定して本ツールを実行した。[オプションを２個以上指定]");
    return Options::kInvalid;
  }
  if (std::string(arguments[0]) != "-V") {
    write_log(
        ERROR, openv_check,
        std::string("不正オプションを指定して本ツールを実行した。[入力値：") + arguments[0] + "]");
    return Options::kInvalid;
  }
  std::printf("Velmora command tool  Version %s\n", kVersion);
  std::printf("Copyright (C) Velmora. All rights reserved.\n");
  std::fflush(stdout);
  write_log(
      INFO, openv_check,
      "本ツールのバージョン情報を表示させた。(コマンドプロンプトで-Vオプションを付与して実行)");
  return Options::kVersion;
}

// Everything one pass learns and keeps, owned by the run sequence and handed to each stage.
struct RunState {
  DiscoveredEnvironment environment;
  ArchiveInventory archives;
};

bool renew_scratch_folders() {
  if (!delete_scratch_folders()) {
    write_log(ERROR, openv_check, "作業用フォルダの削除不可");
    return false;
  }
  if (!create_scratch_folders()) {
    write_log(ERROR, openv_check, "作業用フォルダの作成不可");
    return false;
  }
  return true;
}

// The pass after the command line was found good: its exit code.
int run_pass(RunState& state) {
  check_environment_limits();
  if (!make_output_folders() || !register_storage_path()) {
    return -1;
  }
  // What an interrupted pass left and cannot go now stays named in the log, is no generation,
  // and is tried again at the next start.
  remove_interrupted_work_folders();
  remove_interrupted_publications();
  if (!list_sorted(state.archives, kRawdataList) || !renew_scratch_folders()) {
    return -1;
  }
  const CollectionSteps steps = program_collection_steps();
  Discovery discovery = discover_environment(state.environment, steps.switches());
  delete_scratch_folders();  // the scratch folders go whatever discovery found
  switch (discovery) {
    case Discovery::kFailed:
      return -1;
    case Discovery::kNotPermitted:
      return 0;
    case Discovery::kCollect:
      break;
  }
  Collection collection = collect_all_arrays(state.environment, state.archives, steps);
  if (collection == Collection::kNotVisited) {
    return -1;
  }
  const DiscoveredEnvironment& environment = state.environment;
  purge_invalid_serial_logs(state.archives, environment.disk_array_list,
                            environment.unusable_folders);
  // A folder that could not be taken as an array is named at the end of the collection; the
  // scheduler sees the pass fail until it is mended.
  if (!environment.unusable_folders.empty()) {
    write_log(ERROR, openv_check,
              "装置として扱えないフォルダがあったため、異常終了とする:" +
                  join_names(environment.unusable_folders));
    return -1;
  }
  // A pass that published nothing has failed, whatever the single arrays' reasons were: the
  // scheduler's last result shows it.
  if (collection == Collection::kNonePublished) {
    write_log(ERROR, openv_check,
              "監視対象の装置のログを1台も収集できなかったため、異常終了とする。");
    return -1;
  }
  return 0;
}

// One pass at a time per program folder: a scheduler may start one while the last still runs.
// The lock goes with the process, so a pass that was killed does not block the next one.
std::unique_ptr<FileLock> lock_the_pass() {
  std::unique_ptr<FileLock> lock;
  int result = platform().lock_file(kPassLock, lock);
  if (result == kLockHeldElsewhere) {
    write_log(
        ERROR, openv_check,
        text("別の収集処理が実行中のため、本ツールを終了する。(ロックファイル:", kPassLock, ")"));
  } else if (result != 0) {
    write_log(ERROR, openv_check,
              text("ロックファイル(", kPassLock,
                   ")を作成できないため、本ツールを終了する。[errno:", result, "]"));
  }
  return lock;
}

// The execution log's full path, for the event log's entry: the log lies in the program's folder.
std::string exec_log_path() {
  std::string folder;
  return program_folder(folder) ? folder + kExecLogName : std::string(kExecLogName);
}

// Every start but "-V" ends with its entry in the event log (unless watch_for_k.ini switched it
// off) and its log with its exit code, a failed one too.
int end_of_run(int rc, bool event_log = true) {
  write_pass_event(rc, exec_log_path(), event_log);
  write_log(INFO, openv_check, text("Zedrinストレージ ログ収集モジュールの処理終了(rc:", rc, ")"));
  return rc;
}

}  // namespace

int run_sequence(int argument_count, const char* const* arguments,
                 const std::optional<std::string>& entered_folder) {
  forget_pass_event();
  open_exec_log(kExecLogName);
  log_output_level = read_log_level();
  write_log(
      DEBUG, openv_check,
      text("実行ログ設定ファイルからログの出力レベルは、", static_cast<unsigned>(log_output_level),
           "だった。(1:TRACE、2:DEBUG、3:INFO、4:WARN、5:ERROR)"));
  if (entered_folder) {
    write_log(DEBUG, openv_check,
              "本ツールのフォルダを作業フォルダとした。(" + *entered_folder + ")");
  }
  write_log(INFO, openv_check, "Zedrinストレージ ログ収集モジュールが起動した。");
  switch (check_options(argument_count, arguments)) {
    case Options::kVersion:
      return 0;
    case Options::kInvalid:
      return end_of_run(-1);
    case Options::kRun:
      break;
  }
  std::unique_ptr<FileLock> lock = lock_the_pass();
  if (!lock) {
    return end_of_run(-1);
  }
  RunState state;
  int rc = run_pass(state);
  return end_of_run(rc, state.environment.watch_settings.event_log());
}
