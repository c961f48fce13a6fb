#include "discovery/discovery.h"

#include "discovery/array_enumeration.h"
#include "discovery/property_files.h"
#include "discovery/raidinf_locator.h"
#include "discovery/watch_config.h"
#include "log/log.h"

int get_device_info(DiscoveredEnvironment& environment) {
  environment = DiscoveredEnvironment();
  read_watch_config(environment.watch_settings);
  const WatchSettings& settings = environment.watch_settings;
  if (!find_property_files(settings) || !locate_raidinf(environment.raidinf_folder)) {
    return -1;
  }
  if (!settings.start_collection()) {
    return 0;
  }
  return enumerate_arrays(environment.disk_array_list, environment.unusable_folders) ? 0 : -1;
}
