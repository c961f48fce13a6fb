#include "discovery/raidinf_locator.h"

#include <string>

#include "discovery/discovery.h"
#include "discovery/retry.h"
#include "log/log.h"
#include "util/exec_command.h"
#include "util/file_copy.h"
#include "util/text_lines.h"

namespace {

constexpr const char* kSearchFile = "search_file_for_k.ini";
constexpr const char* kEntryKey = "info_raidinf_exe";
constexpr const char* kVolumeScan =
    "for /F \"tokens=3-10\" %I in ('echo list volume ^| diskpart ^| find \"NTFS\"') do (where /R "
    "%I:\\ raidinf.exe)";

// What search_file_for_k.ini says: the folder to search first, and whether the file must be
// rewritten when the tool is found there.
struct Candidate {
  std::string folder = kDefaultRaidinfFolder;
  int entries = 0;
  bool rewrite = false;
};

Candidate read_search_file() {
  Candidate candidate;
  auto file = open_input_with_retries(kSearchFile, [](int, const std::ios& stream) {
    return "ログ収集情報確認ファイル(search_file_for_k.ini)の読み込みに失敗した。" +
           stream_state_text(stream);
  });
  if (!file) {
    write_log(ERROR, openv_check, "ログ収集情報確認ファイル(search_file_for_k.ini)の読み込み不可");
    return candidate;
  }
  write_log(DEBUG, openv_check,
            "ログ収集情報確認ファイル(search_file_for_k.ini)の読み込みに成功した。");
  write_log(DEBUG, openv_check, "raidinf実行ファイル(raidinf.exe)の検索開始");
  std::string line;
  while (read_line(*file, line)) {
    if (line.find(kEntryKey) == std::string::npos) {
      continue;
    }
    if (candidate.entries++ == 0) {
      candidate.folder = line.size() > 17 ? line.substr(17) : std::string();
    }
    write_log(
        DEBUG, openv_check,
        "search_file_for_k.iniファイルのinfo_raidinf_exe行を検出した。[記述内容:" + line + "]");
  }
  if (candidate.entries != 1) {
    candidate.folder = kDefaultRaidinfFolder;
    candidate.rewrite = true;
  }
  return candidate;
}

bool search_candidate(const Candidate& candidate) {
  CommandOutcome search = run_with_retries(
      "where /r \"" + candidate.folder + "\" raidinf.exe", discovery_rule(openv_check),
      [](int, const std::string& result) { return "raidinf.exeの検索が失敗" + result; });
  if (!search.succeeded) {
    return false;
  }
  raidinf_folder = candidate.folder;
  write_log(DEBUG, openv_check,
            "raidinf.exeの検索成功" + exec_result_text(search.started, search.return_code));
  return true;
}

bool scan_volumes(const Candidate& candidate) {
  write_log(
      DEBUG, storage_ope,
      text(kSearchFile,
           "または既定値からraidinf.exeの存在が確認できないため、検索開始.flag/retry coount : ",
           candidate.entries, "/", kDiscoveryAttempts));
  write_log(DEBUG, storage_ope, text("CMD：", kVolumeScan));
  std::string output;
  int return_code = 0;
  bool started = exec_command(kVolumeScan, output, return_code);
  if (!started) {
    write_log(ERROR, storage_ope, text("raidinf.exeの再検索失敗 RET:", started));
    return false;
  }
  write_log(DEBUG, storage_ope, "raidinf.exeの再検索結果:\n" + output);
  std::string hits;
  int hit_count = 0;
  for (const std::string& line : split_lines(output)) {
    if (line.find("raidinf.exe") == std::string::npos ||
        line.find(">(where") != std::string::npos) {
      continue;
    }
    ++hit_count;
    hits += line + "\n";
    raidinf_folder = line.size() >= 12 ? line.substr(0, line.size() - 12) : std::string();
  }
  if (hit_count == 0) {
    write_log(ERROR, storage_ope, "raidinf.exeが存在しない");
    return false;
  }
  if (hit_count > 1) {
    write_log(ERROR, storage_ope, "raidinf.exeが複数検出:\n" + hits);
    return false;
  }
  return true;
}

// A failed rewrite leaves the file as it was; the next run finds the tool the long way again.
void rewrite_search_file() {
  auto file = open_output_with_retries(kSearchFile, [](int attempt, const std::ios& stream) {
    return text("リトライ回数:", attempt, " / ", kSearchFile, "の読み込みに失敗した。",
                stream_state_text(stream));
  });
  if (!file) {
    write_log(ERROR, openv_check, "ファイルの読み込み不可");
    return;
  }
  write_log(DEBUG, openv_check, text(kSearchFile, "の読み込みに成功した。"));
  *file << "# Storage LOG Collect search file\n" << kEntryKey << "=" << raidinf_folder << "\n";
  file.reset();
  write_log(DEBUG, openv_check, text(kSearchFile, "の書き込み完了"));
}

}  // namespace

bool locate_raidinf() {
  Candidate candidate = read_search_file();
  bool rewrite = candidate.rewrite;
  if (!search_candidate(candidate)) {
    if (!scan_volumes(candidate)) {
      return false;
    }
    rewrite = true;
  }
  if (rewrite) {
    rewrite_search_file();
  }
  return true;
}
