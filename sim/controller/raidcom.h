// The answers of the simulated array's raidcom command.
#pragma once

#include <string>
#include <vector>

struct ArrayModel {
  std::string serial = "412345";
  std::vector<std::string> pool_ldevs = {"12288", "12289"};  // LDEV# of the pool volumes
  std::string data_folder;  // outputs of further "raidcom get ..." commands
};

struct RaidcomAnswer {
  std::string output;
  std::string file;  // when set, the output is this file's content, sent as it is read
  int status = 0;
};

// What "command" prints and its exit status on the simulated array. A file of the data folder
// named after the words that follow "raidcom get " (blanks as '_') + ".txt" answers first;
// without one:
//   raidcom get system                    the array's summary, with "Serial# : " + serial
//   raidcom get pool -key basic -pcap     a table whose "LDEV#" column lists the pool volumes
//   raidcom get ldev -ldev_id N           the details of volume N
//   any other raidcom get                 status 1
//   anything else                         status 127
RaidcomAnswer answer_raidcom(const std::string& command, const ArrayModel& model);
