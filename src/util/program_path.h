// The folder of the running program, from which the registered release path and the dump folder
// are built.
#pragma once

#include <string>

// The drive and folder of a path, as _splitpath gives them together: everything up to and
// including the last separator (code page 932 aware).
std::string folder_of(const std::string& path);

// The running program's drive and folder, ending in a separator; false, with an ERROR line, when
// the program's path cannot be read.
bool install_folder(std::string& folder);
