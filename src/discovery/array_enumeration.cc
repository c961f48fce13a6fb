#include "discovery/array_enumeration.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/discovery_retry.h"
#include "discovery/environment.h"
#include "discovery/listed_command.h"
#include "discovery/property_line.h"
#include "log/log.h"
#include "log/message_texts.h"
#include "log/printable_text.h"
#include "log/repeated_warnings.h"
#include "platform/platform.h"
#include "util/command_line.h"
#include "util/exec_command.h"
#include "util/text_lines.h"

namespace {

constexpr const char* kStatusKey = "com.storage.sanproject.process.status=";
constexpr std::string_view kStatusFileSuffix = "\\svp_send\\status.properties";

bool list_array_folders(std::vector<std::string>& names) {
  std::string output;
  // Folders only, as plain "dir/b" lists them (neither hidden nor system ones): a note or a log
  // lying in wk is no array, nor is a folder the operator hid.
  if (!run_listed(CommandLine("dir/b /a:d-h-s \"%SVP_HOME%\\wk\""),
                  "装置の識別番号フォルダの確認失敗", "装置の識別番号フォルダの確認成功",
                  "装置の識別番号フォルダの確認結果:\n", output)) {
    return false;
  }
  RepeatedWarnings unusable(storage_ope, "使えない文字を含むフォルダ名");
  for (const std::string& line : split_lines(output)) {
    if (names.size() == kDiskArraySlots) {
      break;
    }
    if (line.find("supervisor") == std::string::npos) {
      // The name goes into command lines: one that quoting cannot carry is no array's.
      if (!is_safe_argument(line)) {
        unusable.warn("使えない文字を含むフォルダ名のため装置として扱わない:" +
                      printable_text(line.substr(0, 200)));
        continue;
      }
      names.push_back(line);
      write_log(DEBUG, storage_ope, "取得したフォルダ : " + line);
    }
  }
  if (names.empty()) {
    write_log(ERROR, storage_ope, "確認できる装置が存在しない");
    std::string svp_home = platform().get_env("SVP_HOME").value_or("%SVP_HOME%");
    write_log(ERROR, storage_ope,
              "原因:" + printable_text(svp_home.substr(0, 200)) +
                  "\\wkに装置のフォルダがない。(管理ソフトウェアが装置を監視しているか、SVP_HOMEが"
                  "そのフォルダか確かめること)");
    return false;
  }
  return true;
}

// The wk folder as the command interpreter sees it, with a trailing separator, taken from where
// the status file of a listed array lies: the last one's first, and a folder without one does not
// keep the others from being found.
bool find_folder_path(const std::vector<std::string>& names, std::string& folder_path) {
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    std::string output;
    CommandLine search("where /r ");
    search.argument(*name, "%SVP_HOME%\\wk\\", "\\svp_send").text(" status.properties");
    if (!checked_line(search, storage_ope, "装置の識別番号フォルダの検索")) {
      continue;
    }
    if (!run_listed(search, "装置の識別番号フォルダの検索失敗 ", "装置の識別番号フォルダの検索成功",
                    "装置の識別番号フォルダの検索結果:\n", output)) {
      continue;
    }
    std::string line = first_line(output);
    size_t suffix = name->size() + kStatusFileSuffix.size();
    folder_path = line.size() >= suffix ? line.substr(0, line.size() - suffix) : std::string();
    write_log(DEBUG, storage_ope, "folder_path : " + folder_path);
    return true;
  }
  return false;
}

bool make_scratch_folders(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    std::string path = "tmp\\" + names[i];
    if (platform().make_folder(path) != 0) {
      write_log(ERROR, storage_ope,
                text("装置の識別番号フォルダ作成失敗:", path, " フォルダ数:", i + 1));
      return false;
    }
    write_log(DEBUG, storage_ope, "装置の識別番号フォルダ作成:" + path);
  }
  return true;
}

// The process status that status.properties gives the array; false when it cannot be read.
bool read_status(const std::string& folder_path, const std::string& name, std::string& status) {
  std::string copy = "tmp\\" + name + "\\status.properties";
  if (!copy_with_retries(folder_path + name + "\\svp_send\\status.properties", copy,
                         {"status.propertiesのファイルコピーに成功した。",
                          "status.propertiesのファイルコピーに失敗した。(リトライ回数:",
                          "status.propertiesのファイルコピーができない "})) {
    return false;
  }
  auto file = open_discovery_input(copy, [&](int, const std::ios& stream) {
    return "装置状態定義ファイルの読み込みに失敗した。" + file_state_text(copy, stream, false);
  });
  if (!file) {
    write_log(ERROR, openv_check, "ファイルの読み込み不可");
    write_log(ERROR, openv_check, file_cause_text(copy, false));
    return false;
  }
  write_log(DEBUG, openv_check, "装置状態定義ファイルの読み込みに成功した。");
  std::string line;
  while (read_line(*file, line)) {
    if (auto value = property_value(line, kStatusKey)) {
      status = *value;
      write_log(DEBUG, openv_check, "確認フォルダ : " + name + "  /装置状態 : " + status);
      return true;
    }
  }
  write_log(ERROR, storage_ope,
            "装置状態定義ファイル(status.properties)の情報が取得できないため終了");
  return false;
}

bool take_monitored_array(const std::string& folder_path, const std::string& name, int slot,
                          DiskArrayList& disk_array_list) {
  if (!copy_with_retries(folder_path + name + "\\svp_send\\cnf\\GumIPaddress.properties",
                         "tmp\\" + name + "\\GumIPaddress.properties",
                         {"装置環境定義ファイルコピーに成功した。",
                          "装置環境定義ファイルコピーに失敗した。(リトライ回数:",
                          "装置環境定義ファイルコピーができない "})) {
    return false;
  }
  disk_array_list[slot].list_number = slot + 1;
  disk_array_list[slot].folder_name = name;
  write_log(DEBUG, storage_ope, "識別番号:" + name + " の装置確認完了");
  return true;
}

// The folder name comes from the management software's tree, so the path is quoted: a name with
// a blank must never name another folder.
bool remove_unmonitored_array(const std::string& name) {
  std::string output;
  CommandResult result;
  if (exec_deletion(CommandLine("rd /s /q ").argument(name, "tmp\\"), "tmp\\" + name, output,
                    result)) {
    write_log(DEBUG, openv_check, name + "フォルダを削除");
    return true;
  }
  write_log(ERROR, openv_check, name + "フォルダが削除できない");
  return false;
}

}  // namespace

bool enumerate_arrays(DiskArrayList& disk_array_list, std::vector<std::string>& unusable_folders) {
  std::vector<std::string> names;
  std::string folder_path;
  if (!list_array_folders(names) || !find_folder_path(names, folder_path) ||
      !make_scratch_folders(names)) {
    return false;
  }
  size_t monitored = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    // One broken folder costs that folder only: its messages say what is wrong with it.
    std::string status;
    if (!read_status(folder_path, names[i], status)) {
      unusable_folders.push_back(names[i]);
    } else if (status.find("Ready") == std::string::npos) {
      if (!remove_unmonitored_array(names[i])) {
        return false;
      }
    } else if (take_monitored_array(folder_path, names[i], static_cast<int>(i), disk_array_list)) {
      ++monitored;
    } else {
      unusable_folders.push_back(names[i]);
    }
  }
  write_log(DEBUG, storage_ope, "すべての装置確認完了");
  if (monitored == 0) {
    write_log(ERROR, storage_ope, "監視状態にある装置が存在しない");
    return false;
  }
  return true;
}
