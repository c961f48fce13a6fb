// Where raidinf.exe is: the folder remembered in search_file_for_k.ini, the default folder, or
// the one found by a scan of every NTFS volume.
#pragma once

#include <string>

constexpr const char* kDefaultRaidinfFolder = "C:\\Program Files (x86)\\raidinf";

// Sets raidinf_folder and rewrites search_file_for_k.ini when the folder had to be found anew.
// False, with an ERROR line, when the tool cannot be found exactly once.
bool locate_raidinf(std::string& raidinf_folder);
