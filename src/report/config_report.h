// The configuration report of an array, made and downloaded through raidinf.
#pragma once

#include <string>

// Has the management software make a configuration report of the array and downloads it into
// work_folder; each raidinf step is tried retry + 1 times. 0, or -1 with an ERROR line.
int collect_config_report(const std::string& raidinf_folder, const std::string& svp_address,
                          const std::string& user, const std::string& serial,
                          const std::string& work_folder, const std::string& port,
                          const std::string& password, int retry);
