// The operator's watch settings, watch_for_k.ini.
#pragma once

#include "discovery/environment.h"

// Reads watch_for_k.ini into watch_settings; every problem falls back to the defaults with a
// WARN line, so this never fails.
void read_watch_config(WatchSettings& watch_settings);
