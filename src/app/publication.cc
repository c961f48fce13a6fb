#include "app/publication.h"

#include <cerrno>
#include <string_view>

#include "log/log.h"
#include "log/message_texts.h"
#include "platform/platform.h"
#include "util/exec_command.h"
#include "util/retry.h"

namespace {

constexpr std::string_view kRawdataPrefix = "rawdata\\";

// Runs a command without capture, up to three times; the failure text is followed by the
// result, errno and the attempt.
bool run_system_retried(const std::string& command, const char* failure, const char* success) {
  return with_retries(kLocalAttempts, [&](int attempt) {
    int result = run_command(command);
    if (result == 0) {
      log_openv(INFO, success);
      return true;
    }
    log_openv(ERROR, text(failure, "(return:", result, ") [errno:", errno,
                          "][リトライ回数:", attempt, "]"));
    return false;
  });
}

bool make_end_marker(const std::string& marker) {
  return with_retries(kLocalAttempts, [&](int attempt) {
    auto file = platform().open_output(marker, false);
    if (!file->fail()) {
      log_openv(INFO, "endファイルの作成が成功した。(filename:" + marker + ")");
      return true;
    }
    log_openv(ERROR, text("endファイルの作成に失敗した。(filename:", marker, ")",
                          stream_state_text(*file), "[リトライ回数:", attempt, "]"));
    return false;
  });
}

// A consumer takes an archive in release once its ".end" is there: the copy must open and list
// before the marker is written. One that does not test good is deleted.
bool tests_good(const std::string& copy) {
  std::string command = "7za.exe t " + copy + " > nul";
  log_openv(DEBUG, "7zipの検査コマンド：" + command);
  int result = run_command(command);
  if (result == 0) {
    log_openv(DEBUG, "releaseフォルダのログzipファイルの検査に成功した。");
    return true;
  }
  bool removed = platform().remove_file(copy) == 0;
  log_openv(ERROR, text("releaseフォルダのログzipファイルの検査に失敗した",
                        removed ? "ため削除した" : "が削除できなかった",
                        "。endファイルは作成しない。(filename:", copy, ")(return:", result, ")"));
  return false;
}

}  // namespace

bool pack(const std::string& archive, const std::string& work_folder) {
  std::string command = "7za.exe a " + archive + " ./" + work_folder + "/* > nul";
  log_openv(DEBUG, "7zipの圧縮コマンド：" + command);
  return run_system_retried(command, "取得したデータの圧縮に失敗した。",
                            "取得したデータの圧縮に成功した。");
}

void remove_partial_archive(const std::string& archive) {
  if (platform().stat_path(archive) == 0 && platform().remove_file(archive) == 0) {
    log_openv(DEBUG, "圧縮に失敗したzipファイルを削除した。(filename:" + archive + ")");
  }
}

void keep_rawdata_generations(ArchiveInventory& archives, int32_t log_life_time,
                              const std::string& serial, const std::string& timestamp) {
  if (!get_filename_in_directory(archives, "rawdata", kRawdataList)) {
    log_openv(ERROR, "[rawdataフォルダ] get_filename_in_directory()が異常終了した");
    return;
  }
  sort_log_list(archives, kRawdataList);
  delete_surplus_logfile(archives, log_life_time, kRawdataList, serial, timestamp);
}

bool publish(ArchiveInventory& archives, int32_t log_life_time, const std::string& work_folder,
             const std::string& serial, const std::string& timestamp) {
  std::string archive = work_folder + ".zip";
  // /Y: a copy retried over a partial one must not stop to ask.
  if (!run_system_retried("copy /Y " + archive + " release\\ > nul",
                          "releaseフォルダへのログzipファイルのコピーが失敗した。",
                          "releaseフォルダへのログzipファイルのコピーが成功した。")) {
    return false;
  }
  std::string name = work_folder.substr(kRawdataPrefix.size());
  if (!tests_good("release\\" + name + ".zip")) {
    return false;
  }
  if (!make_end_marker("release/" + name + ".end")) {
    return false;
  }
  if (get_filename_in_directory(archives, "release", kReleaseList)) {
    log_openv(DEBUG, "[releaseフォルダ] get_filename_in_directory()が正常終了した。");
  } else {
    log_openv(ERROR, "[releaseフォルダ] get_filename_in_directory()が異常終了した。");
  }
  sort_log_list(archives, kReleaseList);
  delete_surplus_logfile(archives, log_life_time, kReleaseList, serial, timestamp);
  return true;
}
