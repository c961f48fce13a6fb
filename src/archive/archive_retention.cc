#include "archive/archive_retention.h"

#include <cstdint>
#include <ctime>
#include <vector>

#include "archive/archive_deletion.h"
#include "archive/archive_list.h"
#include "log/log.h"
#include "platform/platform.h"
#include "util/archive_name.h"

namespace {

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
  if (archives.noted.insert(folder + entry.filename).second) {
    write_log(WARN, openv_check,
              "時刻が先の日時のアーカイブは世代として数えず、削除しない:" + folder + "\\" +
                  entry.filename);
  }
  return true;
}

// The archives of serial that are generations (none stamped in the future), oldest first once
// the list is sorted.
std::vector<ArchiveEntry> generations(ArchiveInventory& archives, ArchiveListMode mode,
                                      const std::string& serial) {
  const ArchiveList& list = list_of_mode(archives, mode);
  const char* folder = mode == kRawdataList ? "rawdata" : "release";
  std::string limit = future_limit();
  std::vector<ArchiveEntry> found;
  for (const ArchiveEntry& entry : list.entries) {
    if (entry.serial == serial && !lies_ahead(archives, folder, entry, limit)) {
      found.push_back(entry);
    }
  }
  return found;
}

void log_empty_folder() {
  write_log(DEBUG, openv_check, "ログ格納フォルダにログファイルが存在していなかった。");
}

// rawdata keeps the log_life_time newest generations, the one just packed among them even when an
// older one carries a later time stamp.
bool delete_rawdata_surplus(ArchiveInventory& archives, int32_t log_life_time,
                            const std::string& serial, const std::string& packed) {
  if (archives.rawdata_log_list.count == 0) {
    log_empty_folder();
    return true;
  }
  std::vector<ArchiveEntry> found = generations(archives, kRawdataList, serial);
  int64_t surplus = static_cast<int64_t>(found.size()) - log_life_time;
  ArchiveDeletion deletion;
  bool all_gone = true;
  for (const ArchiveEntry& entry : found) {
    if (surplus <= 0) {
      break;
    }
    if (entry.timestamp == packed) {
      continue;
    }
    all_gone = delete_rawdata_generation(deletion, entry, "", "") && all_gone;
    --surplus;
  }
  return all_gone;
}

// A marker whose zip is missing (its deletion was interrupted, or the zip was removed by hand)
// would announce an archive that is not there.
bool delete_orphan_markers(ArchiveInventory& archives, const std::string& serial) {
  ArchiveDeletion deletion;
  std::vector<std::string> orphans;
  find_files_bounded(
      "release", archive_base_name(serial, "*") + std::string(kEndSuffix), archives.noted,
      [&](const FolderEntry& entry) {
        auto name = parse_archive_name(entry.name, kEndSuffix);
        if (!name || name->serial != serial || (entry.attrib & kFolderAttribute) != 0) {
          return;
        }
        std::string base = archive_base_path("release", {"", name->serial, name->timestamp});
        if (platform().stat_path(base + std::string(kZipSuffix)) != 0) {
          orphans.push_back(base);
        }
      });
  bool all_gone = true;
  for (const std::string& base : orphans) {
    write_log(WARN, openv_check, "zipファイルの無いendファイルを削除する:" + base + ".end");
    all_gone = delete_release_marker(deletion, base) && all_gone;
  }
  return all_gone;
}

// release keeps the archive just published and nothing else of the serial number.
bool delete_release_surplus(ArchiveInventory& archives, const std::string& serial,
                            const std::string& published) {
  bool all_gone = delete_orphan_markers(archives, serial);
  if (archives.release_log_list.count == 0) {
    log_empty_folder();
    return all_gone;
  }
  std::vector<ArchiveEntry> found = generations(archives, kReleaseList, serial);
  if (found.size() < 2) {
    return all_gone;
  }
  ArchiveDeletion deletion;
  for (size_t j = 0; j < found.size(); ++j) {
    // Without a published archive the newest one stays.
    bool keep = published.empty() ? j == found.size() - 1 : found[j].timestamp == published;
    if (!keep) {
      all_gone =
          delete_release_generation(deletion, archive_base_path("release", found[j])) && all_gone;
    }
  }
  return all_gone;
}

}  // namespace

bool delete_surplus_logfile(ArchiveInventory& archives, int32_t log_life_time, ArchiveListMode mode,
                            const std::string& serial, const std::string& published) {
  return mode == kRawdataList ? delete_rawdata_surplus(archives, log_life_time, serial, published)
                              : delete_release_surplus(archives, serial, published);
}
