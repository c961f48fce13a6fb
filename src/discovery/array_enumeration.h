// The arrays that the management software monitors, one folder each below %SVP_HOME%\wk.
#pragma once

#include <string>
#include <vector>

#include "discovery/environment.h"

// Fills list_number and folder_name of disk_array_list with the monitored arrays and copies their
// address files into tmp\<folder>. A folder whose status cannot be read, or whose address file
// cannot be copied, is logged and added to unusable_folders, and the others go on. False, with an
// ERROR line, when no monitored array is left or the folders cannot be listed.
bool enumerate_arrays(DiskArrayList& disk_array_list, std::vector<std::string>& unusable_folders);
