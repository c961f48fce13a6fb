// The operator's watch settings, watch_for_k.ini.
#pragma once

#include <vector>

#include "discovery/environment.h"

// Every switch of watch_for_k.ini in the order the settings line shows them: the collection's own,
// the optional steps' (step_switches), and the event log's.
std::vector<SwitchSetting> watch_switches(const std::vector<SwitchSetting>& step_switches);

// Reads watch_for_k.ini into watch_settings, with the switches of the optional steps; every
// problem falls back to the defaults with a WARN line, so this never fails.
void read_watch_config(WatchSettings& watch_settings,
                       const std::vector<SwitchSetting>& step_switches);
