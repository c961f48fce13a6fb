#include "discovery/discovery.h"

#include "discovery/array_enumeration.h"
#include "discovery/property_files.h"
#include "discovery/raidinf_locator.h"
#include "discovery/watch_config.h"
#include "log/log.h"

WatchSettings watch_settings;
DiskArrayEntry disk_array_list[kDiskArraySlots];
std::string svp_ip_address;
std::string svp_port_number;
std::string raidinf_folder;

int get_device_info() {
  read_watch_config();
  if (!find_property_files() || !locate_raidinf()) {
    return -1;
  }
  if (!watch_settings.start_collection()) {
    return 0;
  }
  return enumerate_arrays() ? 0 : -1;
}
