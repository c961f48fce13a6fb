// The order of an inventory: by file name, as the log shows it.
#pragma once

#include "archive/archive.h"

// Sorts the list of mode 0 (rawdata) or 1 (release) by file name and writes it to the log.
void sort_log_list(ArchiveInventory& archives, ArchiveListMode mode);
