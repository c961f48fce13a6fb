// What the steps of one collection attempt on a controller work with.
#pragma once

#include <string>

#include "discovery/environment.h"
#include "util/archive_name.h"

class SshSession;

// The retries of a remote command, and of a step that runs commands on the controller's side.
constexpr int kRemoteRetries = 3;

struct AttemptContext {
  const DiscoveredEnvironment& environment;  // the watch settings, raidinf, the management server
  const DiskArrayEntry& array;
  SshSession* session = nullptr;  // the logged-in controller; none for the steps after the logout
  CheckedSerial serial;           // as the controller answered it
  std::string work_folder;        // "rawdata\" + the archive's name
  std::string configinfo_name;    // the configinfo file in the work folder
};
