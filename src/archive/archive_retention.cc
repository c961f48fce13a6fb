#include <ctime>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_deletion.h"
#include "log/log.h"
#include "platform/platform.h"
#include "util/archive_name.h"

namespace {

constexpr int kUnfilledPosition = 256;

// The time stamp a minute after the current local time: an archive stamped later was made while
// the clock ran ahead. With no clock to be read, none is taken for such.
std::string future_limit() {
  std::tm now{};
  if (platform().local_time(now) != 0) {
    return "99999999999999";
  }
  now.tm_sec += 60;
  std::mktime(&now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &now);
  return stamp;
}

// True for an archive stamped in the future, which the retention leaves alone (named in a WARN
// once per pass).
bool lies_ahead(ArchiveInventory& archives, const std::string& folder, const ArchiveEntry& entry,
                const std::string& limit) {
  if (entry.timestamp <= limit) {
    return false;
  }
  if (archives.future_noted.insert(folder + entry.filename).second) {
    write_log(WARN, openv_check,
              "時刻が先の日時のアーカイブは世代として数えず、削除しない:" + folder + "\\" +
                  entry.filename);
  }
  return true;
}

// The slots below the count whose serial is serial and that are generations (none stamped in the
// future), oldest first once the list is sorted; the table holds 104 positions, those never
// filled at 256.
std::vector<int> generation_positions(ArchiveInventory& archives, ArchiveListMode mode,
                                      const std::string& serial, int& filled) {
  const ArchiveList& list =
      mode == kRawdataList ? archives.rawdata_log_list : archives.release_log_list;
  const char* folder = mode == kRawdataList ? "rawdata" : "release";
  std::string limit = future_limit();
  std::vector<int> positions(kArchiveSlots, kUnfilledPosition);
  filled = 0;
  for (int slot = 0; slot < list.count && slot < kArchiveSlots; ++slot) {
    if (list.slots[slot].serial == serial &&
        !lies_ahead(archives, folder, list.slots[slot], limit)) {
      positions[filled++] = slot;
    }
  }
  return positions;
}

void log_empty_folder() {
  write_log(DEBUG, openv_check, "ログ格納フォルダにログファイルが存在していなかった。");
}

// rawdata keeps the log_life_time newest generations, the one just packed among them even when an
// older one carries a later time stamp.
void delete_rawdata_surplus(ArchiveInventory& archives, int32_t log_life_time,
                            const std::string& serial, const std::string& packed) {
  if (archives.rawdata_log_list.count == 0) {
    log_empty_folder();
    return;
  }
  int n = 0;
  std::vector<int> positions = generation_positions(archives, kRawdataList, serial, n);
  int surplus = n - log_life_time;
  ArchiveDeletion deletion;
  for (int j = 0; j < n && surplus > 0; ++j) {
    if (positions[j] >= kArchiveSlots) {
      write_log(ERROR, openv_check, "indexの不正");
      return;
    }
    const ArchiveEntry& entry = archives.rawdata_log_list.slots[positions[j]];
    if (entry.timestamp == packed) {
      continue;
    }
    delete_rawdata_generation(deletion, entry, "", "");
    --surplus;
  }
}

// A marker whose zip is missing (its deletion was interrupted, or the zip was removed by hand)
// would announce an archive that is not there.
void delete_orphan_markers(const std::string& serial) {
  ArchiveDeletion deletion;
  std::vector<std::string> orphans;
  platform().find_files(
      "release/" + archive_base_name(serial, "*") + std::string(kEndSuffix),
      [&](const FolderEntry& entry) {
        auto name = parse_archive_name(entry.name, kEndSuffix);
        if (!name || name->serial != serial || (entry.attrib & kFolderAttribute) != 0) {
          return true;
        }
        std::string base = archive_base_path("release", {"", name->serial, name->timestamp});
        if (platform().stat_path(base + std::string(kZipSuffix)) != 0) {
          orphans.push_back(base);
        }
        return true;
      });
  for (const std::string& base : orphans) {
    write_log(WARN, openv_check, "zipファイルの無いendファイルを削除する:" + base + ".end");
    delete_release_marker(deletion, base);
  }
}

// release keeps the archive just published and nothing else of the serial number.
void delete_release_surplus(ArchiveInventory& archives, const std::string& serial,
                            const std::string& published) {
  delete_orphan_markers(serial);
  if (archives.release_log_list.count == 0) {
    log_empty_folder();
    return;
  }
  int n = 0;
  std::vector<int> positions = generation_positions(archives, kReleaseList, serial, n);
  if (n < 2) {
    return;
  }
  ArchiveDeletion deletion;
  for (int j = 0; j < n; ++j) {
    if (positions[j] >= kArchiveSlots) {
      write_log(ERROR, openv_check, "release_log_listのindexの不正");
      return;
    }
    const ArchiveEntry& entry = archives.release_log_list.slots[positions[j]];
    // Without a published archive (it lies beyond the count) the newest one stays.
    bool keep = published.empty() ? j == n - 1 : entry.timestamp == published;
    if (keep) {
      continue;
    }
    delete_release_generation(deletion, archive_base_path("release", entry));
  }
}

}  // namespace

void delete_surplus_logfile(ArchiveInventory& archives, int32_t log_life_time, ArchiveListMode mode,
                            const std::string& serial, const std::string& published) {
  switch (mode) {
    case kRawdataList:
      delete_rawdata_surplus(archives, log_life_time, serial, published);
      return;
    case kReleaseList:
      delete_release_surplus(archives, serial, published);
      return;
    default:
      write_log(ERROR, openv_check, text("delete_surplus_logfile()の引数不正(引数:", mode));
  }
}
