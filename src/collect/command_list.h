// The operator's command list, RM_command.txt, run on a controller into the configinfo file.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "ssh/ssh_session.h"

// Reads RM_command.txt once before any array is visited, with retry + 1 attempts to open it. 0
// when every line is blank, a comment or a "raidcom get ..." command (a list without commands is
// a WARN); -1 with an ERROR, naming the line, when the list is missing or holds another line.
int check_command_list(int retry);

// Runs every "raidcom get ..." line of RM_command.txt once and records each command with its
// output in the configinfo file; the pool command's volumes are looked up one by one as well.
// Each file opening and each command is tried retry + 1 times. 0, or -1 with an ERROR line.
int run_command_list(SshSession& ssh, int retry, const std::string& configinfo_name);

// The volume commands ("raidcom get ldev -ldev_id N") for the "LDEV#" column of the pool
// command's output; none, with a WARN, when its first line has no such column. Lines too short
// for the column are skipped with a WARN.
std::vector<std::string> pool_volume_commands(std::istream& pool);
