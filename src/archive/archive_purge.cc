#include "archive/archive_purge.h"

#include <algorithm>
#include <array>
#include <istream>
#include <set>
#include <vector>

#include "archive/archive_deletion.h"
#include "archive/archive_list.h"
#include "archive/archive_sort.h"
#include "discovery/environment.h"
#include "log/log.h"
#include "platform/platform.h"
#include "util/archive_name.h"

namespace {

constexpr int32_t kPurgeThreshold = 80;
constexpr int kPurgePasses = 3;

// Deletes the oldest archive of every invalid serial number, in up to three passes, until
// rawdata is back at 80 archives or fewer.
void run_deletion_passes(ArchiveInventory& archives) {
  for (int pass = 1;; ++pass) {
    // An archive that stays is the first of its serial again in the next round, and the purge
    // ends after its rounds whatever stayed: the next pass tries again.
    for (const std::string& serial : archives.invalid_serial_list) {
      delete_invalid_serial_log(archives, serial);
    }
    if (pass == kPurgePasses) {
      log_openv(DEBUG, "削除処理を3回実行した");
      break;
    }
    if (!list_sorted(archives, kRawdataList) ||
        archives.rawdata_log_list.count <= kPurgeThreshold) {
      break;
    }
  }
  log_openv(DEBUG, "無効シリアル番号のログ削除処理が正常終了した");
}

}  // namespace

bool remove_interrupted_work_folders() {
  std::vector<ArchiveEntry> folders;
  std::vector<std::string> packings;
  std::set<std::string> noted;
  find_files_bounded(
      "rawdata", std::string(kArchivePrefix) + "*", noted, [&](const FolderEntry& found) {
        bool folder = (found.attrib & kFolderAttribute) != 0;
        if (auto name = parse_archive_name(found.name, folder ? "" : kPackingSuffix)) {
          if (!folder) {
            packings.push_back(found.name);
          } else if (platform().stat_path("rawdata/" + found.name + std::string(kZipSuffix)) != 0) {
            folders.push_back({found.name, name->serial, name->timestamp});
          }
        }
      });
  ArchiveDeletion deletion;
  bool all_gone = true;
  for (const ArchiveEntry& entry : folders) {
    log_openv(WARN, "中断された収集の作業フォルダ(zipファイル無し)を削除する:" +
                        archive_base_path("rawdata", entry));
    all_gone = delete_rawdata_generation(deletion, entry, "", "") && all_gone;
  }
  // A zip that 7-Zip was still writing never became a generation: its temporary file goes.
  for (const std::string& name : packings) {
    std::string path = ".\\rawdata\\" + name;
    log_openv(WARN, "中断された圧縮の一時ファイルを削除する:" + path);
    all_gone = delete_packing_file(deletion, path) && all_gone;
  }
  return all_gone;
}

namespace {

// Whether copy holds original's bytes, all of them or the first of them, as a copy that was cut
// short leaves it. False when either cannot be read.
bool is_copy_of(const std::string& copy, const std::string& original) {
  auto copied = platform().open_input(copy, FileMode::kBinary);
  auto source = platform().open_input(original, FileMode::kBinary);
  std::array<char, 4096> chunk;
  std::array<char, 4096> expected;
  while (!copied->fail() && !source->fail()) {
    copied->read(chunk.data(), chunk.size());
    std::streamsize count = copied->gcount();
    source->read(expected.data(), count);
    if (source->gcount() != count ||
        !std::equal(chunk.begin(), chunk.begin() + count, expected.begin())) {
      return false;
    }
    if (copied->eof()) {
      return !copied->bad();
    }
  }
  return false;
}

}  // namespace

void remove_interrupted_publications() {
  std::vector<FolderEntry> unannounced;
  std::set<std::string> noted;
  find_files_bounded(
      "release", std::string(kArchivePrefix) + "*" + std::string(kZipSuffix), noted,
      [&](const FolderEntry& found) {
        auto name = parse_archive_name(found.name, kZipSuffix);
        if (name && (found.attrib & kFolderAttribute) == 0 &&
            platform().stat_path(archive_base_path("release", {"", name->serial, name->timestamp}) +
                                 std::string(kEndSuffix)) != 0) {
          unannounced.push_back(found);
        }
      });
  for (const FolderEntry& zip : unannounced) {
    std::string path = "release\\" + zip.name;
    if (!is_copy_of(path, "rawdata\\" + zip.name)) {
      log_openv(WARN,
                "endファイルの無いzipファイルがあるが、rawdataに同じものが無いため残す:" + path);
    } else if (platform().remove_file(path) == 0) {
      log_openv(WARN, "公開が中断されたzipファイル(endファイル無し)を削除した:" + path);
    } else {
      log_openv(WARN, "公開が中断されたzipファイル(endファイル無し)を削除できなかった:" + path);
    }
  }
}

bool delete_invalid_serial_log(ArchiveInventory& archives, std::string serial) {
  for (const ArchiveEntry& entry : archives.rawdata_log_list.entries) {
    if (entry.serial == serial) {
      ArchiveDeletion deletion;
      return delete_rawdata_generation(deletion, entry, ", exec_ret:", ", ret_cmd:");
    }
  }
  log_openv(DEBUG, "削除するログ無し");
  return true;
}

void purge_invalid_serial_logs(ArchiveInventory& archives, const DiskArrayList& disk_array_list,
                               const std::vector<std::string>& unusable_folders) {
  // An array that was only unreachable, or whose folder could not be read, would look absent: its
  // archives must stay.
  // An array refused as a duplicate left its own archives unread too.
  std::vector<std::string> unread;
  std::string duplicates;
  for (const DiskArrayEntry& entry : disk_array_list) {
    if (entry.list_number != 0 && entry.serial_number.empty()) {
      if (entry.duplicate_of.empty()) {
        unread.push_back(entry.folder_name);
      } else {
        duplicates += (duplicates.empty() ? "" : ",") + entry.folder_name;
      }
    }
  }
  unread.insert(unread.end(), unusable_folders.begin(), unusable_folders.end());
  if (!unread.empty()) {
    write_log(WARN, storage_ope,
              "シリアル番号を取得できなかった監視対象の装置(" + unread.front() +
                  ")があるため、無効シリアル番号のログ削除を実施しない");
  }
  if (!duplicates.empty()) {
    write_log(WARN, storage_ope,
              "ほかの装置と同じシリアル番号を答えたため収集しなかった監視対象の装置(" + duplicates +
                  ")があるため、無効シリアル番号のログ削除を実施しない");
  }
  if (!unread.empty() || !duplicates.empty()) {
    return;
  }
  int32_t count_before = archives.rawdata_log_list.count;
  if (list_archives(archives, kRawdataList, WARN)) {
    if (archives.rawdata_log_list.count > kPurgeThreshold) {
      write_log(DEBUG, storage_ope,
                text("更新前ログ保有数(", count_before, ")更新後ログ保有数(",
                     archives.rawdata_log_list.count, ") 無効シリアル番号の削除チェック有り"));
      archives.invalid_serial_list.clear();
      sort_log_list(archives, kRawdataList);
      if (!get_invalid_serial_in_directory(archives, disk_array_list, "rawdata") ||
          archives.invalid_serial_list.empty()) {
        log_openv(WARN, "無効シリアル番号のログ削除処理が異常終了した");
        return;
      }
      run_deletion_passes(archives);
      return;
    }
  }
  write_log(DEBUG, storage_ope,
            text("更新前ログ保有数:", count_before, "/ 更新後ログ保有数:",
                 archives.rawdata_log_list.count, " 無効シリアル番号の削除無し"));
}
