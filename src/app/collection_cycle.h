// The per-array collection: the SSH login and serial number, the steps of the table below, the
// packing into a zip and its publication in release.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "collect/attempt_context.h"
#include "discovery/environment.h"

// Where an attempt on a controller stands.
constexpr uint8_t kSerialReady = 0x01;         // serial number read and work folder ready
constexpr uint8_t kConfiginfoWritten = 0x10;   // configinfo file written
constexpr uint8_t kReportDownloaded = 0x20;    // configuration report downloaded
constexpr uint8_t kCollectionComplete = 0x31;  // all three

// The built-in SSH account, used when the watch settings name no complete account.
constexpr const char* kDefaultUser = "maintenance";
constexpr const char* kDefaultPassword = "ctrl-upkeepstaff";

// A step of an attempt on a logged-in controller, after the serial number. The steps run in
// order, each once, on the progress bits the earlier ones gave; a failure leaves the attempt with
// nothing, and the array's next controller is tried.
struct CollectionStep {
  const char* name;     // in the steps line of a complete attempt: "NAME:取得成功"
  uint8_t needs;        // the progress bits it runs on
  uint8_t gives;        // the bit it sets
  const char* start;    // DEBUG before it runs
  const char* success;  // DEBUG
  const char* failure;  // ERROR
  const char* skipped;  // ERROR when it cannot run
  bool (*run)(const AttemptContext& attempt);
};

// A step that a switch of watch_for_k.ini turns on, taken after the logout once the attempt is
// complete, before packing. Its failure costs only its own part of the archive.
struct OptionalStep {
  const char* name;  // in the steps line: "NAME:取得成功" or "NAME:未取得"
  SwitchSetting setting;
  bool (*run)(const AttemptContext& attempt);
};

// The steps of an array's collection: those on the controller, then the optional ones, each list in
// the order it runs (table order is run order). The cycle calls them through this table, so that
// its own paths can be exercised with stand-ins.
struct CollectionSteps {
  std::vector<CollectionStep> on_controller;
  std::vector<OptionalStep> optional_steps;

  std::vector<SwitchSetting> switches() const;  // the optional steps', in their order
};
// The steps of the real program, as program_collection_steps in collection_cycle.cc lists them.
CollectionSteps program_collection_steps();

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
                              const CollectionSteps& steps);
