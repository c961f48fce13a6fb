// What a run learns about the maintenance PC: the operator's watch settings, the monitored arrays
// and the management server's address, port and raidinf folder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// An on/off line of watch_for_k.ini, "KEY=on" or "KEY=off": a value other than these, or a second
// such line, leaves the switch at its default.
struct SwitchSetting {
  const char* key;
  bool default_on;
  const char* off_message;  // DEBUG when a line switches it off
  // " [LABEL:ON]" in the settings line ("動作設定値 …"); nullptr: not there.
  const char* settings_label;
  // What it does, for the operator, in ASCII: the one text that the template of
  // watch_for_k.ini, README and README-windows give for it (a test holds them to it).
  const char* description;
};

inline constexpr SwitchSetting kStartCollectionSwitch = {
    "start_collection", true, "ログ収集の動作モード:ログ収集は実施しない", "ログ収集",
    "on collects the arrays; off only checks the environment, then ends with 0"};
inline constexpr SwitchSetting kEventLogSwitch = {
    "event_log", true, "イベントログへの書き込み:実施しない", nullptr,
    "on writes one entry per pass to the event log; off writes none"};
// Older SSH algorithms after the modern ones, for controllers whose firmware offers nothing newer;
// off unless the operator asks.
inline constexpr SwitchSetting kSshLegacyAlgorithmsSwitch = {
    "ssh_legacy_algorithms", false, "古いSSHアルゴリズム:使わない", nullptr,
    "on also offers older SSH algorithms (SHA-1, CBC) for older firmware"};

struct WatchSettings {
  // The defaults of watch_for_k.ini's settings: a switch's is its SwitchSetting's; the account's
  // are kDefaultUser and kDefaultPassword of app/collection_cycle.h, taken when user or password
  // is left empty.
  int32_t log_life_time = 3;
  std::string user;
  std::string password;
  std::map<std::string, bool, std::less<>> switches;  // by key, those that a line set

  bool is_on(const SwitchSetting& setting) const {
    auto found = switches.find(setting.key);
    return found == switches.end() ? setting.default_on : found->second;
  }
  void set(const SwitchSetting& setting, bool on) { switches[setting.key] = on; }

  bool start_collection() const { return is_on(kStartCollectionSwitch); }
  bool event_log() const { return is_on(kEventLogSwitch); }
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
