// What a run learns about the maintenance PC: the operator's watch settings, the monitored arrays
// and the management server's address, port and raidinf folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct WatchSettings {
  static constexpr uint8_t kStartCollection = 0x01;
  static constexpr uint8_t kDumpCollection = 0x02;
  static constexpr uint8_t kEventLog = 0x04;

  // The defaults of watch_for_k.ini's settings (the account's are kDefaultUser and
  // kDefaultPassword of app/collection_cycle.h, taken when user or password is left empty).
  uint8_t collection_flags = kStartCollection | kDumpCollection | kEventLog;
  int32_t log_life_time = 3;
  std::string user;
  std::string password;

  bool start_collection() const { return (collection_flags & kStartCollection) != 0; }
  bool dump_collection() const { return (collection_flags & kDumpCollection) != 0; }
  bool event_log() const { return (collection_flags & kEventLog) != 0; }
};

// An array's controller addresses: CTL1, CTL2 and two slots that stay empty, each tried in turn.
constexpr int kControllerSlots = 4;
constexpr int kLastControllerSlot = kControllerSlots - 1;

struct DiskArrayEntry {
  int32_t list_number = 0;               // 0: the slot is empty
  std::string ctl_ip[kControllerSlots];  // CTL1, CTL2 and two that stay empty
  std::string serial_number;
  std::string folder_name;
  std::string duplicate_of;  // set: not collected, its serial answered first by that folder's array
};

constexpr int kDiskArraySlots = 8;
using DiskArrayList = std::array<DiskArrayEntry, kDiskArraySlots>;

// What discovery learns, read by the later stages of the same pass.
struct DiscoveredEnvironment {
  WatchSettings watch_settings;
  DiskArrayList disk_array_list;
  std::string svp_ip_address;   // the management server, for raidinf
  std::string svp_port_number;  // the port raidinf uses
  std::string raidinf_folder;   // where raidinf.exe lies
  // Folders of wk that could not be taken as arrays (no readable status or no controller
  // address): the other arrays are collected, and the pass ends with -1.
  std::vector<std::string> unusable_folders;
};
