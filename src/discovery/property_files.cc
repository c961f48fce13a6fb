/*
 * Checks that SVP_HOME is set to a value that can be quoted, then finds each of two property files
 * with a where search under the discovery retry rule. When copy is set, it also copies each found
 * file into tmp_env. PropertyFile holds each file's search command, the filter that picks its
 * line, the destination and every text it logs, so find_property_file treats both files the same
 * way. find_property_files stops at the first failure: the installation, then env.properties, then
 * mappsetportset.properties.
 */
#include "discovery/property_files.h"

#include "discovery/discovery_retry.h"
#include "discovery/listed_command.h"
#include "log/log.h"
#include "util/command_line.h"
#include "util/exec_command.h"
#include "util/retry.h"
#include "util/text_lines.h"

namespace {

// One file's search and copy, with the texts find_property_file logs in this order: start, then
// the search outcome and result, the copy, and end.
struct PropertyFile {
  const char* search;
  // A substring that the output line of the file must hold; "cnf\\env.properties" takes only a
  // file lying directly in a cnf folder of the recursive search.
  const char* filter;
  const char* destination;
  const char* start;
  const char* search_failure;
  const char* not_found;
  const char* search_success;
  const char* search_result;
  CopyTexts copy;
  const char* end;
};

const PropertyFile kEnvProperties = {
    "where /r \"%SVP_HOME%\\wk\\supervisor\\dkcman\\cnf\" env.properties",
    "cnf\\env.properties",
    "tmp_env\\env.properties",
    "StorageConsole環境ファイル(env.properties)の検索開始",
    "env.propertiesの検索失敗[retry count: ",
    "StorageConsoleの環境定義ファイルは存在しない ",
    "env.propertiesの検索成功",
    "env.propertiesの検索結果:\n",
    {"env.propertiesのファイルコピーに成功した。",
     "env.propertiesのファイルコピーに失敗した。(リトライ回数:",
     "env.propertiesのファイルコピーができない "},
    "StorageConsole環境ファイル(env.properties)の検索完了"};

const PropertyFile kPortProperties = {
    "where /r \"%SVP_HOME%\\wk\\supervisor\\mappiniset\\mpprt\\cnf\" "
    "mappsetportset.properties",
    "mappsetportset.properties",
    "tmp_env\\mappsetportset.properties",
    "ポート番号環境ファイル(mappsetportset.properties)の検索開始",
    "mappsetportset.propertiesの検索失敗[retry count: ",
    "mappsetportset.propertiesは存在しない ",
    "mappsetportset.propertiesの検索成功",
    "mappsetportset.propertiesの検索結果:\n",
    {"mappsetportset.propertiesのファイルコピーに成功した。",
     "mappsetportset.propertiesのファイルコピーに失敗した。(リトライ回数:",
     "mappsetportset.propertiesのファイルコピーができない "},
    "ポート番号環境ファイル(mappsetportset.properties)の検索完了"};

// What an operator does about an SVP_HOME that the pass does not see.
constexpr const char* kSvpHomeCause =
    "原因:環境変数SVP_HOMEが設定されていない。(管理ソフトウェアのフォルダをシステム環境変数として"
    "設定すること: setx /M SVP_HOME \"<フォルダ>\"。SYSTEMで動くタスクはユーザーの環境変数を読ま"
    "ない)";

bool storage_console_installed() {
  std::string output;
  // "set SVP_HOME" lists the variables whose names begin with SVP_HOME, one "NAME=value" line
  // each, and fails when there are none.
  if (!run_listed(CommandLine("set SVP_HOME"), "環境変数の出力失敗", "環境変数の出力成功",
                  "環境変数の出力結果:\n", output)) {
    write_log(ERROR, storage_ope, kSvpHomeCause);
    return false;
  }
  // The first line that mentions SVP_HOME decides the result.
  for (const std::string& line : split_lines(output)) {
    if (line.find("SVP_HOME") == std::string::npos) {
      continue;
    }
    // %SVP_HOME% is expanded inside the quotes of the discovery's command lines.
    const std::string key = "SVP_HOME=";
    if (line.rfind(key, 0) == 0 && !is_quotable(line.substr(key.size()))) {
      write_log(ERROR, storage_ope,
                "環境変数SVP_HOMEに使えない文字(\" % 制御文字)が含まれているため、使用しない");
      return false;
    }
    write_log(DEBUG, storage_ope, "StorageConsoleがインストール済み");
    return true;
  }
  write_log(ERROR, storage_ope, "StorageConsoleが存在しません");
  write_log(ERROR, storage_ope, kSvpHomeCause);
  return false;
}

// The line of a search's output that names the file, or empty.
std::string found_line(const PropertyFile& file, const std::string& output) {
  for (const std::string& line : split_lines(output)) {
    if (line.find(file.filter) != std::string::npos) {
      return line;
    }
  }
  return "";
}

bool find_property_file(const PropertyFile& file, bool copy) {
  write_log(DEBUG, storage_ope, file.start);
  RetryRule rule = discovery_rule(storage_ope);
  // A search that names no such file found nothing, however it ended.
  rule.found = [&file](const std::string& output) { return !found_line(file, output).empty(); };
  CommandOutcome search =
      run_with_retries(CommandLine(file.search), rule, [&](int attempt, const std::string& result) {
        return text(file.search_failure, attempt, " ] ", result);
      });
  if (!search.succeeded) {
    write_log(ERROR, storage_ope, file.not_found);
    return false;
  }
  write_log(DEBUG, storage_ope, file.search_success + exec_result_text(search.result));
  write_log(DEBUG, storage_ope, file.search_result + search.output);
  // where prints full paths, so the first line that holds the filter is the source for the copy.
  std::string source = found_line(file, search.output);
  // Without copy, as when collection is off, the file is only shown to exist.
  if (copy && !copy_with_retries(source, file.destination, file.copy)) {
    return false;
  }
  write_log(DEBUG, storage_ope, file.end);
  return true;
}

}  // namespace

// The && order keeps the searches from running when SVP_HOME is unusable, and keeps the port file
// from being searched when env.properties is not found.
bool find_property_files(bool copy) {
  return storage_console_installed() && find_property_file(kEnvProperties, copy) &&
         find_property_file(kPortProperties, copy);
}
