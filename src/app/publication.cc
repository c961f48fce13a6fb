#include "app/publication.h"

#include <functional>
#include <optional>
#include <string_view>

#include "archive/archive_list.h"
#include "archive/archive_retention.h"
#include "archive/archive_sort.h"
#include "log/log.h"
#include "log/message_texts.h"
#include "platform/platform.h"
#include "util/archive_name.h"
#include "util/command_line.h"
#include "util/exec_command.h"
#include "util/retry.h"

namespace {

constexpr std::string_view kRawdataPrefix = "rawdata\\";

// What one attempt of a publication step came to, as its failure line shows it: "return:" and
// "errno:". A command gives its exit status and the system's error code when it did not start; a
// rename after it gives its error code in both places, as the log always showed it.
struct StepResult {
  int status = 0;
  int system_error = 0;

  static StepResult of(const CommandResult& result) {
    return {result.exit_status, result.system_error};
  }
  // A command that did not start answers -1, never 0.
  bool succeeded() const { return status == 0; }
};

// Runs a step up to three times, until it succeeds; the failure text is followed by its status,
// the system's error code and the attempt.
bool retried_step(const std::function<StepResult()>& step, const char* failure,
                  const char* success) {
  return with_retries(kLocalAttempts, [&](int attempt) {
    StepResult result = step();
    if (result.succeeded()) {
      log_openv(INFO, success);
      return true;
    }
    log_openv(ERROR, text(failure, "(return:", result.status, ") [errno:", result.system_error,
                          "][リトライ回数:", attempt, "]"));
    return false;
  });
}

// Runs a command without capture, up to three times; a refused line is not run at all.
bool run_system_retried(const CommandLine& command, const char* purpose, const char* failure,
                        const char* success) {
  return checked_line(command, openv_check, purpose) &&
         retried_step([&] { return StepResult::of(run_command(command)); }, failure, success);
}

// Removes what a failed step of this attempt left under path, if anything: DEBUG once it is
// gone, WARN when it stays. what: the leftover, as the messages name it.
void remove_leftover(const std::string& path, const std::string& what) {
  if (platform().stat_path(path) != 0) {
    return;
  }
  if (platform().remove_file(path) == 0) {
    log_openv(DEBUG, what + "を削除した。(filename:" + path + ")");
  } else {
    log_openv(WARN, what + "を削除できなかった。(filename:" + path + ")");
  }
}

// What 7-Zip left of a failed attempt is this attempt's own, and never counts as a generation.
void remove_packing_file(const std::string& packing) {
  remove_leftover(packing, "圧縮に失敗したzipファイル");
}

bool make_end_marker(const std::string& marker) {
  return with_retries(kLocalAttempts, [&](int attempt) {
    auto file = platform().open_output(marker, false, FileMode::kText);
    if (!file->fail()) {
      log_openv(INFO, "endファイルの作成が成功した。(filename:" + marker + ")");
      return true;
    }
    log_openv(ERROR, text("endファイルの作成に失敗した。(filename:", marker, ")",
                          file_state_text(marker, *file, true), "[リトライ回数:", attempt, "]"));
    return false;
  });
}

// A consumer takes an archive in release once its ".end" is there: the copy must open and list
// before the marker is written. One that does not test good is deleted.
bool tests_good(const std::string& copy) {
  const CommandLine command = CommandLine("7za.exe t ").text(copy).text(" > nul");
  std::optional<std::string> line = checked_line(command, openv_check, "7zipの検査");
  if (!line) {
    return false;
  }
  log_openv(DEBUG, "7zipの検査コマンド：" + *line);
  CommandResult result = run_command(command);
  if (result.succeeded()) {
    log_openv(DEBUG, "releaseフォルダのログzipファイルの検査に成功した。");
    return true;
  }
  bool removed = platform().remove_file(copy) == 0;
  log_openv(ERROR, text("releaseフォルダのログzipファイルの検査に失敗した",
                        removed ? "ため削除した" : "が削除できなかった",
                        "。endファイルは作成しない。(filename:", copy,
                        ")(return:", result.exit_status, ")"));
  return false;
}

// What a copy that failed left in release is this attempt's own (its name was free): it goes, so
// that a full disk does not stay full.
void remove_partial_copy(const std::string& copy) {
  remove_leftover(copy, "コピーに失敗したzipファイル");
}

}  // namespace

bool pack(const std::string& work_folder) {
  std::string packing = work_folder + std::string(kPackingSuffix);
  std::string archive = work_folder + std::string(kZipSuffix);
  // 7-Zip writes under a temporary name, renamed once it ended well: a zip in rawdata is always
  // complete, whatever interrupts the pass. "a" adds to a file that is there, so each attempt
  // starts without one.
  const CommandLine command =
      CommandLine("7za.exe a -tzip ").text(packing).text(" ./").text(work_folder).text("/* > nul");
  std::optional<std::string> line = checked_line(command, openv_check, "7zipの圧縮");
  if (!line) {
    return false;
  }
  log_openv(DEBUG, "7zipの圧縮コマンド：" + *line);
  bool packed = retried_step(
      [&] {
        remove_packing_file(packing);
        CommandResult result = run_command(command);
        if (!result.succeeded()) {
          return StepResult::of(result);
        }
        int error = platform().rename_file(packing, archive);
        return StepResult{error, error};
      },
      "取得したデータの圧縮に失敗した。", "取得したデータの圧縮に成功した。");
  if (!packed) {
    remove_packing_file(packing);
  }
  return packed;
}

void keep_rawdata_generations(ArchiveInventory& archives, int32_t log_life_time,
                              const std::string& serial, const std::string& timestamp) {
  // A generation that could not go is named in the log and counted again by the next pass.
  if (list_sorted(archives, kRawdataList, ERROR, ListingNote::kQuiet)) {
    delete_surplus_logfile(archives, log_life_time, kRawdataList, serial, timestamp);
  }
}

bool publish(ArchiveInventory& archives, int32_t log_life_time, const std::string& work_folder,
             const std::string& serial, const std::string& timestamp) {
  std::string archive = work_folder + ".zip";
  std::string name = work_folder.substr(kRawdataPrefix.size());
  // /Y: a copy retried over a partial one must not stop to ask.
  if (!run_system_retried(CommandLine("copy /Y ").text(archive).text(" release\\ > nul"),
                          "releaseフォルダへのログzipファイルのコピー",
                          "releaseフォルダへのログzipファイルのコピーが失敗した。",
                          "releaseフォルダへのログzipファイルのコピーが成功した。")) {
    remove_partial_copy("release\\" + name + ".zip");
    return false;
  }
  if (!tests_good("release\\" + name + ".zip")) {
    return false;
  }
  if (!make_end_marker("release/" + name + ".end")) {
    return false;
  }
  // A failed listing leaves the list empty: only orphaned ".end" files go.
  list_archives(archives, kReleaseList);
  sort_log_list(archives, kReleaseList);
  // The archive is published whatever became of the older ones, which the next pass deletes.
  delete_surplus_logfile(archives, log_life_time, kReleaseList, serial, timestamp);
  return true;
}
