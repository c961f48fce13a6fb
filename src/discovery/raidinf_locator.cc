#include "discovery/raidinf_locator.h"

#include <optional>
#include <string>

#include "discovery/discovery_retry.h"
#include "log/log.h"
#include "log/message_texts.h"
#include "log/printable_text.h"
#include "platform/cp932.h"
#include "platform/platform.h"
#include "util/command_line.h"
#include "util/exec_command.h"
#include "util/file_copy.h"
#include "util/retry.h"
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
  int entries = 0;  // found in the file, usable or not
  bool rewrite = false;
  int failed_searches = 0;  // of the folder
};

Candidate read_search_file() {
  Candidate candidate;
  auto file = open_discovery_input(kSearchFile, [](int, const std::ios& stream) {
    return "ログ収集情報確認ファイル(search_file_for_k.ini)の読み込みに失敗した。" +
           file_state_text(kSearchFile, stream, false);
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
      // The value is read at a fixed place, after the key's length and one character for its
      // '=', as if the key began the line; a line that only holds the key further on is still
      // found, and its value read from that place.
      const size_t value_start = std::string(kEntryKey).size() + 1;
      candidate.folder = line.size() > value_start ? line.substr(value_start) : std::string();
    }
    write_log(DEBUG, openv_check,
              "search_file_for_k.iniファイルのinfo_raidinf_exe行を検出した。[記述内容:" +
                  printable_text(line.substr(0, 200)) + "]");
  }
  bool usable = candidate.entries == 1 && is_safe_argument(candidate.folder);
  if (candidate.entries == 1 && !usable) {
    write_log(WARN, openv_check,
              "info_raidinf_exeのフォルダに使えない文字(\" % 制御文字 末尾の\\)が含まれているため、"
              "既定のフォルダを検索する");
  }
  if (!usable) {
    candidate.folder = kDefaultRaidinfFolder;
    candidate.rewrite = true;
  }
  return candidate;
}

// The folder of the first raidinf.exe that a search printed: "where /r" also finds the tool in a
// sub-folder of the folder it searched.
std::optional<std::string> found_folder(const std::string& output) {
  for (const std::string& line : split_lines(output)) {
    std::string name = "\\raidinf.exe";
    if (line.size() > name.size() && ascii_lower(line.substr(line.size() - name.size())) == name) {
      return line.substr(0, line.size() - name.size());
    }
  }
  return std::nullopt;
}

bool search_candidate(Candidate& candidate, std::string& raidinf_folder) {
  CommandOutcome search = run_with_retries(
      CommandLine("where /r ").argument(candidate.folder).text(" raidinf.exe"),
      discovery_rule(openv_check),
      [](int, const std::string& result) { return "raidinf.exeの検索が失敗" + result; });
  candidate.failed_searches = search.failures;
  std::optional<std::string> folder = found_folder(search.output);
  if (!search.succeeded || !folder || !is_safe_argument(*folder)) {
    return false;
  }
  if (*folder != candidate.folder) {
    write_log(DEBUG, openv_check, "raidinf.exeをサブフォルダで検出:" + *folder);
    candidate.rewrite = true;
  }
  raidinf_folder = *folder;
  write_log(DEBUG, openv_check, "raidinf.exeの検索成功" + exec_result_text(search.result));
  return true;
}

bool scan_volumes(const Candidate& candidate, std::string& raidinf_folder) {
  write_log(
      DEBUG, storage_ope,
      text(kSearchFile,
           "または既定値からraidinf.exeの存在が確認できないため、検索開始.flag/retry coount : ",
           candidate.entries, "/", candidate.failed_searches));
  write_log(DEBUG, storage_ope, text("CMD：", kVolumeScan));
  std::string output;
  CommandResult scan = exec_command(CommandLine(kVolumeScan), output);
  if (!scan.started) {
    write_log(ERROR, storage_ope, text("raidinf.exeの再検索失敗 RET:", scan.started));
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
    const std::string tool = "\\raidinf.exe";
    raidinf_folder =
        line.size() >= tool.size() ? line.substr(0, line.size() - tool.size()) : std::string();
  }
  if (hit_count == 0) {
    write_log(ERROR, storage_ope, "raidinf.exeが存在しない");
    write_log(
        ERROR, storage_ope,
        "原因:raidinf.exeが見つからない。(探したフォルダ:" + printable_text(candidate.folder) +
            "、NTFSの各ドライブ。raidinf.exeのフォルダをsearch_file_for_k.iniの"
            "info_raidinf_exe=に書くこと)");
    return false;
  }
  if (hit_count > 1) {
    write_log(ERROR, storage_ope, "raidinf.exeが複数検出:\n" + hits);
    return false;
  }
  if (!is_safe_argument(raidinf_folder)) {
    write_log(ERROR, storage_ope,
              "raidinf.exeのフォルダに使えない文字(\" % 制御文字 末尾の\\)が含まれている:" +
                  raidinf_folder);
    return false;
  }
  return true;
}

// The new file is written beside the old one and renamed into place once it is complete: a
// failed rewrite leaves the file as it was, and the next run finds the tool the long way again.
// True when the file is rewritten.
bool rewrite_search_file(const std::string& raidinf_folder) {
  const std::string temporary = std::string(kSearchFile) + ".new";
  auto file = open_discovery_output(temporary, [&](int attempt, const std::ios& stream) {
    return text("リトライ回数:", attempt, " / ", kSearchFile, "の読み込みに失敗した。",
                file_state_text(temporary, stream, true));
  });
  if (!file) {
    write_log(ERROR, openv_check, "ファイルの読み込み不可");
    write_log(ERROR, openv_check, file_cause_text(temporary, true));
    return false;
  }
  write_log(DEBUG, openv_check, text(kSearchFile, "の読み込みに成功した。"));
  *file << "# Storage LOG Collect search file\n" << kEntryKey << "=" << raidinf_folder << "\n";
  bool written = static_cast<bool>(file->flush());
  std::string state = stream_state_text(*file);
  file.reset();
  int renamed = written ? platform().rename_file(temporary, kSearchFile) : 0;
  if (!written || renamed != 0) {
    write_log(ERROR, openv_check,
              written ? text(kSearchFile, "の置き換えに失敗した。[errno:", renamed, "]")
                      : text(kSearchFile, "の書き込みに失敗した。", state));
    remove_temporary_file(temporary, openv_check);
    return false;
  }
  write_log(DEBUG, openv_check, text(kSearchFile, "の書き込み完了"));
  return true;
}

}  // namespace

bool locate_raidinf(std::string& raidinf_folder) {
  Candidate candidate = read_search_file();
  if (!search_candidate(candidate, raidinf_folder)) {
    if (!scan_volumes(candidate, raidinf_folder)) {
      return false;
    }
    candidate.rewrite = true;
  }
  // The tool is found: a search file that could not be rewritten costs the next run a search.
  if (candidate.rewrite) {
    rewrite_search_file(raidinf_folder);
  }
  return true;
}
