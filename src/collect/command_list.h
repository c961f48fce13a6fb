// The operator's command list, RM_command.txt, run on a controller into the configinfo file.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "ssh/ssh_session.h"

// Reads RM_command.txt once before any array is visited, with retry + 1 attempts to open it. True
// when every line is blank, a comment or a "raidcom get ..." command (a list without commands is
// a WARN); false with an ERROR, naming the line, when the list is missing or holds another line.
bool check_command_list(int retry);

// The most one command's record in the configinfo file may hold: an answer that never ends would
// otherwise fill the disk.
constexpr uint64_t kMaxRecordBytes = uint64_t{1} << 30;

// Runs every "raidcom get ..." line of RM_command.txt once and records each command with its
// output in the configinfo file; the pool command's volumes are looked up one by one as well.
// Each file opening and each command is tried retry + 1 times, but one that ran past its time
// limit or past max_record_bytes fails at once. 0, or -1 with an ERROR line.
int run_command_list(SshSession& ssh, int retry, const std::string& configinfo_name,
                     uint64_t max_record_bytes = kMaxRecordBytes);

// The volume commands ("raidcom get ldev -ldev_id N") for the "LDEV#" column of the pool
// command's output; none, with a WARN, when its first line has no such column. Lines too short
// for the column are skipped with a WARN.
std::vector<std::string> pool_volume_commands(std::istream& pool);
