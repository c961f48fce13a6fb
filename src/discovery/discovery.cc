#include "discovery/discovery.h"

#include "log/log.h"

WatchSettings watch_settings;
DiskArrayEntry disk_array_list[kDiskArraySlots];
std::string svp_ip_address;
std::string svp_port_number;
std::string raidinf_folder;

int stage_not_built(const char* stage) {
  write_log(ERROR, openv_check, text("未実装の処理のため実行できない。(", stage, ")"));
  return -1;
}

int get_device_info() {
  return stage_not_built("get_device_info");
}
int get_svp_ip_address() {
  return stage_not_built("get_svp_ip_address");
}
int get_port_number() {
  return stage_not_built("get_port_number");
}
int get_array_ip_addresses() {
  return stage_not_built("get_array_ip_addresses");
}
