// Inventories of the zip archives in rawdata and release, and their order.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "discovery/environment.h"
#include "log/log.h"
#include "platform/platform.h"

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
ArchiveList& list_of_mode(ArchiveInventory& archives, ArchiveListMode mode);

// Empties both archive lists.
void clear_lists(ArchiveInventory& archives);

// Visits the entries of folder that match pattern ("*" and "?"), up to kArchiveListBound of them;
// a folder that holds more is named in a WARN once in noted. Answers find_files' result.
int find_files_bounded(const std::string& folder, const std::string& pattern,
                       std::set<std::string>& noted,
                       const std::function<void(const FolderEntry&)>& visit);

// Lists the zip archives of folder into rawdata_log_list (mode 0) or release_log_list (mode 1),
// emptied first, up to kArchiveListBound entries. True also when nothing matches or the folder
// is missing; false when the enumeration failed.
bool get_filename_in_directory(ArchiveInventory& archives, const std::string& folder,
                               ArchiveListMode mode);

// Sorts the list of mode 0 (rawdata) or 1 (release) by file name and writes it to the log.
void sort_log_list(ArchiveInventory& archives, ArchiveListMode mode);

// Whether a listing that succeeded says so at DEBUG.
enum class ListingNote { kNoted, kQuiet };

// Lists the archives of mode's folder (rawdata or release) with get_filename_in_directory and
// logs how that went: a failure at failure_level, a success at DEBUG unless quiet.
bool list_archives(ArchiveInventory& archives, ArchiveListMode mode, uint8_t failure_level = ERROR,
                   ListingNote note = ListingNote::kNoted);
// The same, and a list that was taken is sorted (sort_log_list).
bool list_sorted(ArchiveInventory& archives, ArchiveListMode mode, uint8_t failure_level = ERROR,
                 ListingNote note = ListingNote::kNoted);

// Collects into invalid_serial_list the serial numbers of archives in folder that belong to no
// array of disk_array_list, each once, from up to kArchiveListBound entries. The caller empties
// the list first.
bool get_invalid_serial_in_directory(ArchiveInventory& archives,
                                     const DiskArrayList& disk_array_list,
                                     const std::string& folder);

// At the end of a run: deletes the archives of arrays that are no longer present once rawdata
// holds more than 80 archives.
// Skipped, with a WARN, while a monitored array's serial number is unknown: an array whose serial
// was not read, or a folder that could not be taken as an array (unusable_folders).
void purge_invalid_serial_logs(ArchiveInventory& archives, const DiskArrayList& disk_array_list,
                               const std::vector<std::string>& unusable_folders);

// Deletes older generations of serial's archives, keeping the one with the time stamp published
// even when an older one carries a later time stamp (the clock was set back). An archive stamped
// more than a minute after the current local time (left by a clock that was set ahead) is no
// generation: neither counted nor deleted, with a WARN naming it once per pass. In rawdata (mode
// 0), once a new archive was packed, all but the newest log_life_time, the new one included. In
// release (mode 1), after publishing, every other one, and first any ".end" of the serial whose
// zip is missing.
void delete_surplus_logfile(ArchiveInventory& archives, int32_t log_life_time, ArchiveListMode mode,
                            const std::string& serial,
                            const std::string& published = std::string());

// At start-up: removes the work folders in rawdata that have no zip beside them, left by a pass
// that was interrupted, with a WARN naming each. Retention lists only zips and would never see
// them.
void remove_interrupted_work_folders();

// At start-up: a zip of the collection's own name in release without its ".end" is a publication
// that was cut short. It is removed, with a WARN, when rawdata still holds the same archive (same
// name and size), so that a full release folder frees itself; otherwise it stays, and a WARN
// names it.
void remove_interrupted_publications();

// Deletes the oldest archive (folder and zip) of serial in rawdata.
void delete_invalid_serial_log(ArchiveInventory& archives, std::string serial);
