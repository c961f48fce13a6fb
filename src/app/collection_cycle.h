// The per-array collection: SSH login, serial number, configinfo, configuration report, dump,
// packing into a zip and its publication in release.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "discovery/environment.h"
#include "report/report_target.h"

// Where an attempt on a controller stands.
constexpr uint8_t kSerialReady = 0x01;         // serial number read and work folder ready
constexpr uint8_t kConfiginfoWritten = 0x10;   // configinfo file written
constexpr uint8_t kReportDownloaded = 0x20;    // configuration report downloaded
constexpr uint8_t kCollectionComplete = 0x31;  // all three

// The built-in SSH account, used when the watch settings name no complete account.
constexpr const char* kDefaultUser = "maintenance";
constexpr const char* kDefaultPassword = "ctrl-upkeepstaff";

// The stages of an array's collection that other subsystems carry out. The cycle calls them
// through this table, so that its own paths can be exercised without them.
struct CollectionStages {
  using ReportStage = int (*)(const ReportTarget& target, int retry);
  using DumpStage = bool (*)(int retry, const std::string& folder_name, const std::string& serial,
                             const std::string& work_folder);
  ReportStage config_report;
  DumpStage dump;
};
// The stages of the real program: the configuration report and the dump.
CollectionStages program_collection_stages();

// How the collection of a pass went.
enum class Collection {
  kNotVisited,     // the command list, the known hosts or the account stopped every login
  kNonePublished,  // arrays were to be collected and none was published
  kPublished,      // at least one array was published
};

// Checks the command list, the known hosts and the SSH credentials and collects every array of
// disk_array_list, each on its controllers in turn until one collection is complete, and logs how
// many were published. Failures of single arrays are logged; kNotVisited when the command list is
// missing or holds an unsupported line, the known hosts cannot be used, or the account holds a
// character that cannot be put into a command line, and then no array is visited.
Collection collect_all_arrays(DiscoveredEnvironment& environment, ArchiveInventory& archives,
                              const CollectionStages& stages);
