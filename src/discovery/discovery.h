// Environment discovery, the first stage of a pass: the watch settings, the management software
// and its property files, raidinf and the monitored arrays.
#pragma once

#include <vector>

#include "discovery/environment.h"

// How discovery ended.
enum class Discovery {
  kCollect,       // arrays are to be collected
  kNotPermitted,  // the watch settings turn the collection off
  kFailed,        // logged with its ERROR lines
};

// Learns everything into a fresh environment, the switches of the optional steps (step_switches)
// among the watch settings. The scratch folders tmp and tmp_env that discovery
// fills are the caller's to remove.
Discovery discover_environment(DiscoveredEnvironment& environment,
                               const std::vector<SwitchSetting>& step_switches);
