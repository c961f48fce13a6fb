// The folder of the running program, from which the registered release path and the dump folder
// are built.
#pragma once

#include <optional>
#include <string>

// The drive and folder of a path, as _splitpath gives them together: everything up to and
// including the last separator (code page 932 aware).
std::string folder_of(const std::string& path);

// The running program's drive and folder, ending in a separator; false, with an ERROR line, when
// the program's path cannot be read.
bool program_folder(std::string& folder);

// True when two paths name one folder as Windows tells paths apart: in their long forms, '/' as
// '\', without separators at the end, ASCII letters in either case alike.
bool same_folder(const std::string& a, const std::string& b);

// Makes the program's own folder the current folder, where a scheduled task that names no "Start
// in" would not start it; before the log is opened, so without a word. The folder when the
// current folder was another one before, for the log to say so.
std::optional<std::string> enter_program_folder();
