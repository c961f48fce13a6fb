/*
 * Runs the rd and del commands of retention, one path at a time, through ArchiveDeletion::run,
 * which skips a missing path, checks and logs the command line, runs it with exec_deletion and
 * logs the outcome from a Texts set. The helpers below build each generation's base path and fix
 * the order of deletions: in rawdata both the folder and its zip are attempted, and in release the
 * marker must go before its zip. Every run appends to the object's shared output_ text.
 */
#include "archive/archive_deletion.h"

#include <optional>

#include "archive/archive.h"
#include "log/log.h"
#include "platform/platform.h"
#include "util/archive_name.h"
#include "util/exec_command.h"

bool ArchiveDeletion::run(const CommandLine& command_line, const std::string& path,
                          const Texts& texts) {
  // A path that is already missing counts as gone, so a retention step that was interrupted
  // earlier is not reported as a failure when it is repeated.
  if (platform().stat_path(path) != 0) {
    write_log(DEBUG, openv_check, "削除対象が存在しないため削除しない:" + path);
    return true;
  }
  // Archive names come from folder listings: they reach the command line only quoted.
  std::string purpose = texts.announce;
  // pop_back needs a non-empty announce text, and every caller here passes one. For example,
  // "endファイル削除:" becomes the purpose "endファイル削除".
  purpose.pop_back();  // the announcing text ends with ':'
  std::optional<std::string> line = checked_line(command_line, openv_check, purpose);
  // If checked_line rejects the command line, nothing is executed and the step fails.
  if (!line) {
    return false;
  }
  const std::string& command = *line;
  write_log(DEBUG, openv_check, texts.announce + command);
  CommandResult result;
  bool gone = exec_deletion(command_line, path, output_, result);
  // An empty detail_label adds no runner result to the log lines. With ", exec_ret:", the label is
  // followed by result.started.
  std::string detail =
      texts.detail_label[0] == '\0' ? "" : text(texts.detail_label, result.started);
  if (gone) {
    write_log(DEBUG, openv_check, texts.success);
    if (texts.success_detail != nullptr) {
      write_log(DEBUG, openv_check,
                text(texts.success_detail, output_, ", ret:", result.exit_status, detail));
    }
    return true;
  }
  write_log(ERROR, openv_check, text(texts.failure, output_, ", ret:", result.exit_status, detail));
  // The command reported success but the path is still there, so a second ERROR line names the
  // path.
  if (result.succeeded()) {
    write_log(ERROR, openv_check, "削除コマンドは成功したが削除されていない:" + path);
  }
  return false;
}

std::string archive_base_path(const std::string& folder, const ArchiveEntry& entry) {
  return std::string(".\\") + folder + "\\" + archive_base_name(entry.serial, entry.timestamp);
}

bool delete_rawdata_generation(ArchiveDeletion& deletion, const ArchiveEntry& entry,
                               const char* folder_label, const char* zip_label) {
  std::string base = archive_base_path("rawdata", entry);
  bool folder_gone = deletion.run(
      CommandLine("rd /s /q ").argument(base).text(" > nul"), base,
      {"[rawdata] フォルダ削除:", "[rawdata] フォルダ削除成功", "[rawdata][フォルダ削除] stdOut:",
       "[rawdata] フォルダ削除失敗。[フォルダ削除] stdOut", folder_label});
  bool zip_gone =
      deletion.run(CommandLine("del ").argument(base + ".zip").text(" > nul"), base + ".zip",
                   {"[rawdata] zipファイル削除:", "[rawdata] zipファイル削除成功",
                    "[rawdata][zipファイル削除] stdOut",
                    "[rawdata] zipファイル削除失敗。[zipファイル削除] stdOut", zip_label});
  return folder_gone && zip_gone;
}

bool delete_packing_file(ArchiveDeletion& deletion, const std::string& path) {
  return deletion.run(CommandLine("del ").argument(path).text(" > nul"), path,
                      {"[rawdata] 一時ファイル削除:", "[rawdata] 一時ファイル削除成功", nullptr,
                       "[rawdata] 一時ファイル削除失敗。[一時ファイル削除] stdOut", ""});
}

bool delete_release_marker(ArchiveDeletion& deletion, const std::string& base) {
  return deletion.run(CommandLine("del ").argument(base + ".end"), base + ".end",
                      {"endファイル削除:", "endファイル削除成功", nullptr,
                       "endファイル削除失敗。[endファイル削除] stdOut", ""});
}

bool delete_release_generation(ArchiveDeletion& deletion, const std::string& base) {
  return delete_release_marker(deletion, base) &&
         deletion.run(CommandLine("del ").argument(base + ".zip"), base + ".zip",
                      {"zipファイル削除:", "zipファイル削除成功", nullptr,
                       "zipファイル削除失敗。[zipファイル削除] stdOut", ""});
}
