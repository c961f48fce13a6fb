// The fixture of the unit tests: a fresh temporary current folder holding the execution log, the
// fake platform in place, and every log level written.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive.h"
#include "discovery/environment.h"
#include "support/fake_platform.h"

// The lines of a log's content, split at CR LF, each without its 19-character time stamp.
std::vector<std::string> log_lines_of(const std::string& content);

class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The log's lines without their time stamps, e.g. " INFO : [openv check ] message".
  std::vector<std::string> log_lines() const;
  // Empties the log, for tests that run several cases.
  void clear_log() const;
  // True when the log holds this line (time stamp aside).
  bool logged(const std::string& line) const;
  // Writes a file of the current folder with exactly these bytes.
  void write_file(const std::string& path, const std::string& bytes) const;
  std::string read_file(const std::string& path) const;
  bool exists(const std::string& path) const;

  FakePlatform fake;
  std::string folder;

  // A pass's state, fresh for every test, under the names the stages give it.
  DiscoveredEnvironment environment;
  ArchiveInventory archives;
  WatchSettings& watch_settings = environment.watch_settings;
  DiskArrayList& disk_array_list = environment.disk_array_list;
  std::string& svp_ip_address = environment.svp_ip_address;
  std::string& svp_port_number = environment.svp_port_number;
  std::string& raidinf_folder = environment.raidinf_folder;
  std::vector<std::string>& unusable = environment.unusable_folders;

 private:
  std::string previous_folder_;
};
