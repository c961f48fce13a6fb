// Listings of rawdata and release into the inventories, each bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "archive/archive.h"
#include "discovery/environment.h"
#include "log/log.h"
#include "platform/platform.h"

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
