// The arrays that the management software monitors, one folder each below %SVP_HOME%\wk.
#pragma once

#include "discovery/discovery.h"

// Fills list_number and folder_name of disk_array_list with the monitored arrays and copies their
// address files into tmp\<folder>. False, with an ERROR line, on failure.
bool enumerate_arrays(DiskArrayList& disk_array_list);
