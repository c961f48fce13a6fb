// What follows a complete collection: packing its work folder into a zip in rawdata, keeping the
// array's generations there, and publishing the zip with its ".end" marker in release.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive.h"

// Packs work_folder into work_folder + ".zip" with 7-Zip, up to three times; false when every
// attempt failed, and then no part of a zip is left.
bool pack(const std::string& work_folder);

// Older generations in rawdata go only once the new archive exists, so that a failed collection
// never costs the array its last archive. The listing is made afresh for it.
void keep_rawdata_generations(ArchiveInventory& archives, int32_t log_life_time,
                              const std::string& serial, const std::string& timestamp);

// Copies the archive of work_folder ("rawdata\NAME") into release, writes "release/NAME.end" and
// keeps the array's generations in release. True when the archive and its marker are there.
bool publish(ArchiveInventory& archives, int32_t log_life_time, const std::string& work_folder,
             const std::string& serial, const std::string& timestamp);
