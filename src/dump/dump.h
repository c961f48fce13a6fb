// The controller dump of an array, taken with the management software's batch file.
#pragma once

#include <string>

// Runs the array's dump batch file into a dump folder inside work_folder; true when the dump
// file arrived.
bool collect_dump(int retry, const std::string& folder_name, const std::string& serial,
                  const std::string& work_folder);
