#include "archive/archive_deletion.h"

#include "archive/archive.h"
#include "log/log.h"
#include "util/exec_command.h"

void ArchiveDeletion::run(const std::string& command, const Texts& texts) {
  write_log(DEBUG, openv_check, texts.announce + command);
  bool started = exec_command(command, output_, return_code_);
  std::string detail = texts.detail_label[0] == '\0' ? "" : text(texts.detail_label, started);
  if (started && return_code_ == 0) {
    write_log(DEBUG, openv_check, texts.success);
    if (texts.success_detail != nullptr) {
      write_log(DEBUG, openv_check,
                text(texts.success_detail, output_, ", ret:", return_code_, detail));
    }
  } else {
    write_log(ERROR, openv_check, text(texts.failure, output_, ", ret:", return_code_, detail));
  }
}

std::string archive_base_path(const char* folder, const ArchiveEntry& entry) {
  return std::string(".\\") + folder + "\\RIZAvazuve_" + entry.serial + "_" + entry.timestamp;
}

void delete_rawdata_generation(ArchiveDeletion& deletion, const ArchiveEntry& entry,
                               const char* folder_label, const char* zip_label) {
  std::string base = archive_base_path("rawdata", entry);
  deletion.run(
      "rd /s /q \"" + base + "\" > nul",
      {"[rawdata] フォルダ削除:", "[rawdata] フォルダ削除成功", "[rawdata][フォルダ削除] stdOut:",
       "[rawdata] フォルダ削除失敗。[フォルダ削除] stdOut", folder_label});
  deletion.run("del \"" + base + ".zip\" > nul",
               {"[rawdata] zipファイル削除:", "[rawdata] zipファイル削除成功",
                "[rawdata][zipファイル削除] stdOut",
                "[rawdata] zipファイル削除失敗。[zipファイル削除] stdOut", zip_label});
}
