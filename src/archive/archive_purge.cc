#include <vector>

#include "archive/archive.h"
#include "archive/archive_deletion.h"
#include "discovery/discovery.h"
#include "log/log.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kPurgeThreshold = 80;
constexpr int kPurgePasses = 3;

bool list_rawdata(ArchiveInventory& archives) {
  return get_filename_in_directory(archives, "rawdata", kRawdataList);
}

// Deletes the oldest archive of every invalid serial number, in up to three passes, until
// rawdata is back at 80 archives or fewer.
void run_deletion_passes(ArchiveInventory& archives) {
  for (int pass = 1;; ++pass) {
    for (int32_t i = 0; i < archives.invalid_serial_list.count; ++i) {
      delete_invalid_serial_log(archives, archives.invalid_serial_list.slots[i]);
    }
    if (pass == kPurgePasses) {
      log_openv(DEBUG, "削除処理を3回実行した");
      break;
    }
    if (!list_rawdata(archives)) {
      log_openv(ERROR, "[rawdataフォルダ] get_filename_in_directory()が異常終了した");
      break;
    }
    log_openv(DEBUG, "[rawdataフォルダ] get_filename_in_directory()が正常終了した");
    sort_log_list(archives, kRawdataList);
    if (archives.rawdata_log_list.count <= kPurgeThreshold) {
      break;
    }
  }
  log_openv(DEBUG, "無効シリアル番号のログ削除処理が正常終了した");
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "RIZAvazuve_" + serial + "_" + 14-digit time stamp, as the collection names its work folders.
bool parse_work_folder_name(const std::string& name, ArchiveEntry& entry) {
  const std::string prefix = "RIZAvazuve_";
  size_t second = name.find('_', prefix.size());
  if (name.compare(0, prefix.size(), prefix) != 0 || second == std::string::npos) {
    return false;
  }
  entry.serial = name.substr(prefix.size(), second - prefix.size());
  entry.timestamp = name.substr(second + 1);
  return all_digits(entry.serial) && entry.timestamp.size() == 14 && all_digits(entry.timestamp);
}

}  // namespace

void remove_interrupted_work_folders() {
  std::vector<ArchiveEntry> leftovers;
  platform().find_files("rawdata/RIZAvazuve_*", [&](const FolderEntry& found) {
    ArchiveEntry entry;
    if ((found.attrib & kFolderAttribute) != 0 && parse_work_folder_name(found.name, entry) &&
        platform().stat_path("rawdata/" + found.name + ".zip") != 0) {
      leftovers.push_back(entry);
    }
    return true;
  });
  ArchiveDeletion deletion;
  for (const ArchiveEntry& entry : leftovers) {
    log_openv(WARN, "中断された収集の作業フォルダ(zipファイル無し)を削除する:" +
                        archive_base_path("rawdata", entry));
    delete_rawdata_generation(deletion, entry, "", "");
  }
}

void delete_invalid_serial_log(ArchiveInventory& archives, std::string serial) {
  for (int32_t slot = 0; slot < archives.rawdata_log_list.count && slot < kArchiveSlots; ++slot) {
    if (archives.rawdata_log_list.slots[slot].serial == serial) {
      ArchiveDeletion deletion;
      delete_rawdata_generation(deletion, archives.rawdata_log_list.slots[slot],
                                ", exec_ret:", ", ret_cmd:");
      return;
    }
  }
  log_openv(DEBUG, "削除するログ無し");
}

void purge_invalid_serial_logs(ArchiveInventory& archives, const DiskArrayList& disk_array_list) {
  // An array that was only unreachable would look absent: its archives must stay.
  for (const DiskArrayEntry& entry : disk_array_list) {
    if (entry.list_number != 0 && entry.serial_number.empty()) {
      write_log(WARN, storage_ope,
                "シリアル番号を取得できなかった監視対象の装置(" + entry.folder_name +
                    ")があるため、無効シリアル番号のログ削除を実施しない");
      return;
    }
  }
  int32_t count_before = archives.rawdata_log_list.count;
  if (list_rawdata(archives)) {
    log_openv(DEBUG, "[rawdataフォルダ] get_filename_in_directory()が正常終了した");
    if (archives.rawdata_log_list.count > kPurgeThreshold) {
      write_log(DEBUG, storage_ope,
                text("更新前ログ保有数(", count_before, ")更新後ログ保有数(",
                     archives.rawdata_log_list.count, ") 無効シリアル番号の削除チェック有り"));
      archives.invalid_serial_list = SerialList();
      sort_log_list(archives, kRawdataList);
      if (!get_invalid_serial_in_directory(archives, disk_array_list, "rawdata") ||
          archives.invalid_serial_list.count == 0) {
        log_openv(WARN, "無効シリアル番号のログ削除処理が異常終了した");
        return;
      }
      run_deletion_passes(archives);
      return;
    }
  } else {
    log_openv(WARN, "[rawdataフォルダ] get_filename_in_directory()が異常終了した");
  }
  write_log(DEBUG, storage_ope,
            text("更新前ログ保有数:", count_before, "/ 更新後ログ保有数:",
                 archives.rawdata_log_list.count, " 無効シリアル番号の削除無し"));
}
