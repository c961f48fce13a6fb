// What changed on an array since its previous collection: its configinfo file compared line by
// line with the one in the array's previous archive, written as configinfo_changes.txt into the
// work folder (so that it travels in the zip), in the log and in the pass's event entry.
#pragma once

#include <cstddef>

#include "collect/attempt_context.h"
#include "discovery/environment.h"

inline constexpr SwitchSetting kConfigChangesSwitch = {
    "config_changes", false, "構成変更の比較の動作モード:比較は実施しない", nullptr,
    "on adds configinfo_changes.txt, the changes since the previous collection; off adds none"};

constexpr const char* kChangesFileName = "configinfo_changes.txt";
// The largest configinfo file compared, on either side.
constexpr size_t kMaxComparedLines = 200000;
constexpr size_t kMaxComparedBytes = 64 * 1024 * 1024;
// The lines of the diff written; a line after them says how many more there were.
constexpr size_t kMaxReportLines = 10000;

// Compares the attempt's configinfo file with the previous collection's, writes the report into
// the work folder and logs its counts at INFO. Whatever fails is a WARN, never an ERROR: the
// report is an addition that never costs the array its collection. True when the report was
// written.
bool collect_config_changes(const AttemptContext& attempt);
