#include "archive/archive_list.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include "archive/archive_sort.h"
#include "discovery/environment.h"
#include "log/log.h"
#include "platform/platform.h"
#include "util/archive_name.h"

namespace {

// Cuts a name into fields from left to right. Each delimiter ends a field, possibly an empty
// one; the last field runs to the end of the name.
class FieldCutter {
 public:
  explicit FieldCutter(const std::string& name) : remainder_(name) {}

  std::optional<std::string> cut(char delimiter) {
    if (!remainder_) {
      return std::nullopt;
    }
    size_t at = remainder_->find(delimiter);
    std::string field = remainder_->substr(0, at);
    if (at == std::string::npos) {
      remainder_.reset();
    } else {
      remainder_ = remainder_->substr(at + 1);
    }
    return field;
  }

 private:
  std::optional<std::string> remainder_;
};

enum class Listing { kListed, kNothingMatched, kFailed };

// The WARN of a folder that holds more than one listing takes in, once a pass.
void note_crowded_folder(std::set<std::string>& noted, const std::string& folder) {
  if (noted.insert(folder).second) {
    write_log(WARN, openv_check,
              text("アーカイブが多すぎるため、先頭の", kArchiveListBound, "件だけを扱う:", folder));
  }
}

// Enumerates folder's zip files of the collection's own names, up to kArchiveListBound of them;
// a start that fails is reported here. A zip of any other name is somebody else's: it is neither
// counted nor ever deleted.
Listing enumerate_zip_files(ArchiveInventory& archives, const std::string& folder,
                            const std::function<void(const FolderEntry&)>& visit) {
  int32_t visited = 0;
  int error = platform().find_files(folder + "/*.zip", [&](const FolderEntry& entry) {
    if (!parse_archive_name(entry.name, kZipSuffix)) {
      write_log(DEBUG, openv_check, "収集したログの名前ではないため対象外:" + entry.name);
      return true;
    }
    if (visited == kArchiveListBound) {
      note_crowded_folder(archives.noted, folder);
      return false;
    }
    ++visited;
    visit(entry);
    return true;
  });
  if (error == 0) {
    return Listing::kListed;
  }
  write_log(DEBUG, openv_check, text("errno : ", error));
  if (error == ENOENT) {
    write_log(DEBUG, openv_check, "_findfirst()の無動作終了");
    return Listing::kNothingMatched;
  }
  write_log(ERROR, openv_check, "_findfirst()が異常終了した");
  return Listing::kFailed;
}

void log_field(int number, const std::string& field) {
  write_log(DEBUG, openv_check, text("摘出文字列", number, ": ", field));
}

void log_entry(const char* what, const std::string& value, int32_t loop) {
  write_log(DEBUG, openv_check, text(what, value, " , Loop回数:", loop));
}

// The entry of an archive's name, its fields logged as they are cut.
ArchiveEntry archive_entry(const std::string& name) {
  ArchiveEntry entry{name, "", ""};
  FieldCutter cutter(name);
  log_field(1, *cutter.cut('_'));
  if (auto serial = cutter.cut('_')) {
    entry.serial = *serial;
    log_field(2, *serial);
  }
  if (auto timestamp = cutter.cut('.')) {
    entry.timestamp = *timestamp;
    log_field(3, *timestamp);
  }
  return entry;
}

bool is_present_serial(const DiskArrayList& disk_array_list, const std::string& serial) {
  for (const DiskArrayEntry& entry : disk_array_list) {
    if (entry.list_number != 0 && entry.serial_number == serial) {
      return true;
    }
  }
  return false;
}

}  // namespace

int find_files_bounded(const std::string& folder, const std::string& pattern,
                       std::set<std::string>& noted,
                       const std::function<void(const FolderEntry&)>& visit) {
  int32_t visited = 0;
  return platform().find_files(folder + "/" + pattern, [&](const FolderEntry& entry) {
    if (visited == kArchiveListBound) {
      note_crowded_folder(noted, folder);
      return false;
    }
    ++visited;
    visit(entry);
    return true;
  });
}

bool get_filename_in_directory(ArchiveInventory& archives, const std::string& folder,
                               ArchiveListMode mode) {
  ArchiveList& list = list_of_mode(archives, mode);
  // Each listing starts from an empty list: entries left from an earlier listing would count as
  // archives that are no longer there.
  list = ArchiveList();
  int32_t n = 0;
  Listing listing = enumerate_zip_files(archives, folder, [&](const FolderEntry& entry) {
    log_entry("fdata.attrib : ", std::to_string(entry.attrib), ++n);
    if ((entry.attrib & kFolderAttribute) != 0) {
      write_log(DEBUG, openv_check, "ファイルが引っかからない");
      return;
    }
    log_entry("filename : ", entry.name, n);
    list.entries.push_back(archive_entry(entry.name));
  });
  if (listing != Listing::kListed) {
    list = ArchiveList();
  } else {
    list.count = n;
  }
  return listing != Listing::kFailed;
}

bool get_invalid_serial_in_directory(ArchiveInventory& archives,
                                     const DiskArrayList& disk_array_list,
                                     const std::string& folder) {
  std::vector<std::string>& invalid = archives.invalid_serial_list;
  Listing listing = enumerate_zip_files(archives, folder, [&](const FolderEntry& entry) {
    // The number shown is the list's next free position, not the entry's.
    const int32_t next_free = static_cast<int32_t>(invalid.size()) + 1;
    log_entry("fdata.attrib : ", std::to_string(entry.attrib), next_free);
    if ((entry.attrib & kFolderAttribute) != 0) {
      return;
    }
    log_entry("filename : ", entry.name, next_free);
    FieldCutter cutter(entry.name);
    log_field(1, *cutter.cut('_'));
    auto candidate = cutter.cut('_');
    if (!candidate || is_present_serial(disk_array_list, *candidate) ||
        std::find(invalid.begin(), invalid.end(), *candidate) != invalid.end()) {
      return;
    }
    invalid.push_back(*candidate);
    log_field(2, *candidate);
  });
  if (listing == Listing::kFailed) {
    invalid.clear();
  }
  return listing != Listing::kFailed;
}

bool list_archives(ArchiveInventory& archives, ArchiveListMode mode, uint8_t failure_level,
                   ListingNote note) {
  const bool rawdata = mode == kRawdataList;
  const std::string head = rawdata ? "[rawdataフォルダ] get_filename_in_directory()が"
                                   : "[releaseフォルダ] get_filename_in_directory()が";
  const char* end = rawdata ? "" : "。";
  if (!get_filename_in_directory(archives, rawdata ? "rawdata" : "release", mode)) {
    write_log(failure_level, openv_check, head + "異常終了した" + end);
    return false;
  }
  if (note == ListingNote::kNoted) {
    write_log(DEBUG, openv_check, head + "正常終了した" + end);
  }
  return true;
}

bool list_sorted(ArchiveInventory& archives, ArchiveListMode mode, uint8_t failure_level,
                 ListingNote note) {
  if (!list_archives(archives, mode, failure_level, note)) {
    return false;
  }
  sort_log_list(archives, mode);
  return true;
}
