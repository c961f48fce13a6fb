// Purges: archives of arrays no longer present, and what an interrupted pass left.
#pragma once

#include <string>
#include <vector>

#include "archive/archive.h"
#include "discovery/environment.h"

// At the end of a run: deletes the archives of arrays that are no longer present once rawdata
// holds more than 80 archives.
// Skipped, with a WARN, while a monitored array's serial number is unknown: an array whose serial
// was not read, or a folder that could not be taken as an array (unusable_folders).
void purge_invalid_serial_logs(ArchiveInventory& archives, const DiskArrayList& disk_array_list,
                               const std::vector<std::string>& unusable_folders);

// At start-up: removes the work folders in rawdata that have no zip beside them, left by a pass
// that was interrupted, with a WARN naming each. Retention lists only zips and would never see
// them. True when everything of that kind is gone.
bool remove_interrupted_work_folders();

// At start-up: a zip of the collection's own name in release without its ".end" is a publication
// that was cut short. It is removed, with a WARN, when rawdata still holds the archive of that
// name and the zip is that archive or its beginning (a copy that a kill cut short), so that a
// full release folder frees itself; otherwise it stays, and a WARN names it.
void remove_interrupted_publications();

// Deletes the oldest archive (folder and zip) of serial in rawdata. True when it is gone, or there
// was none.
bool delete_invalid_serial_log(ArchiveInventory& archives, std::string serial);
