#include <vector>

#include "archive/archive.h"
#include "archive/archive_deletion.h"
#include "discovery/discovery.h"
#include "log/log.h"

namespace {

constexpr int kUnfilledPosition = 256;

// The slots below the count whose serial is serial, oldest first once the list is sorted; the
// table holds 104 positions, those never filled at 256.
std::vector<int> generation_positions(const ArchiveList& list, const std::string& serial,
                                      int& filled) {
  std::vector<int> positions(kArchiveSlots, kUnfilledPosition);
  filled = 0;
  for (int slot = 0; slot < list.count && slot < kArchiveSlots; ++slot) {
    if (list.slots[slot].serial == serial) {
      positions[filled++] = slot;
    }
  }
  return positions;
}

void log_empty_folder() {
  write_log(DEBUG, openv_check, "ログ格納フォルダにログファイルが存在していなかった。");
}

// rawdata keeps log_life_time - 1 generations, and the running collection adds one.
void delete_rawdata_surplus(const std::string& serial) {
  if (rawdata_log_list.count == 0) {
    log_empty_folder();
    return;
  }
  int n = 0;
  std::vector<int> positions = generation_positions(rawdata_log_list, serial, n);
  if (watch_settings.log_life_time > n) {
    return;
  }
  ArchiveDeletion deletion;
  for (int j = 0; j < n - watch_settings.log_life_time + 1; ++j) {
    if (positions[j] >= kArchiveSlots) {
      write_log(ERROR, openv_check, "indexの不正");
      return;
    }
    delete_rawdata_generation(deletion, rawdata_log_list.slots[positions[j]], "", "");
  }
}

// release keeps the archive just published and nothing else of the serial number.
void delete_release_surplus(const std::string& serial, const std::string& published) {
  if (release_log_list.count == 0) {
    log_empty_folder();
    return;
  }
  int n = 0;
  std::vector<int> positions = generation_positions(release_log_list, serial, n);
  if (n < 2) {
    return;
  }
  ArchiveDeletion deletion;
  for (int j = 0; j < n; ++j) {
    if (positions[j] >= kArchiveSlots) {
      write_log(ERROR, openv_check, "release_log_listのindexの不正");
      return;
    }
    const ArchiveEntry& entry = release_log_list.slots[positions[j]];
    // Without a published archive (it lies beyond the count) the newest one stays.
    bool keep = published.empty() ? j == n - 1 : entry.timestamp == published;
    if (keep) {
      continue;
    }
    std::string base = archive_base_path("release", entry);
    deletion.run("del \"" + base + ".end\"", {"endファイル削除:", "endファイル削除成功", nullptr,
                                              "endファイル削除失敗。[endファイル削除] stdOut", ""});
    deletion.run("del \"" + base + ".zip\"", {"zipファイル削除:", "zipファイル削除成功", nullptr,
                                              "zipファイル削除失敗。[zipファイル削除] stdOut", ""});
  }
}

}  // namespace

void delete_surplus_logfile(int32_t mode, const std::string& serial, const std::string& published) {
  switch (mode) {
    case 0:
      delete_rawdata_surplus(serial);
      return;
    case 1:
      delete_release_surplus(serial, published);
      return;
    default:
      write_log(ERROR, openv_check, text("delete_surplus_logfile()の引数不正(引数:", mode));
  }
}
