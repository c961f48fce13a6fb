// The controller dump of an array, taken with the management software's batch file.
#pragma once

#include "collect/attempt_context.h"
#include "discovery/environment.h"

inline constexpr SwitchSetting kDumpCollectionSwitch = {
    "dump_collection", true, "Dump収集の動作モード:Dump収集は実施しない", "DUMP収集",
    "on also takes each array's controller dump; off takes none"};

// Runs the array's dump batch file into a dump folder inside the attempt's work folder, with
// kRemoteRetries; true when the dump file arrived.
bool collect_dump(const AttemptContext& attempt);
