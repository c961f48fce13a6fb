// The inventories of the zip archives in rawdata and release: their entries and lists.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The most entries one listing takes in; a folder that holds more is named in a WARN, and the
// entries beyond wait for a pass after the folder was cleared.
constexpr int32_t kArchiveListBound = 10000;

struct ArchiveEntry {
  std::string filename;   // the whole name, extension included
  std::string serial;     // between the first and the second "_"
  std::string timestamp;  // after the second "_", up to the next "."
};

struct ArchiveList {
  int32_t count = 0;                  // entries examined by the last listing, folders included
  std::vector<ArchiveEntry> entries;  // the archives among them, by file name once sorted
};

// Which list a listing, a sort or a retention works on; the values are the mode numbers the log
// shows.
enum ArchiveListMode : int32_t { kRawdataList = 0, kReleaseList = 1 };

// The inventories of one pass.
struct ArchiveInventory {
  ArchiveList rawdata_log_list;
  ArchiveList release_log_list;
  std::vector<std::string> invalid_serial_list;
  // What this pass has named in a WARN already: archives stamped in the future, crowded folders.
  std::set<std::string> noted;
};

// The list of mode's folder.
inline ArchiveList& list_of_mode(ArchiveInventory& archives, ArchiveListMode mode) {
  return mode == kRawdataList ? archives.rawdata_log_list : archives.release_log_list;
}

// Empties both archive lists.
inline void clear_lists(ArchiveInventory& archives) {
  archives.rawdata_log_list = ArchiveList();
  archives.release_log_list = ArchiveList();
}
