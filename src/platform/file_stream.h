// File streams: in text mode with the line ends of Windows on every platform (CR LF on disk, LF in
// the program), in binary mode the bytes as they are. The platforms' file streams
// (Platform::open_input, open_output) are these.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

enum class FileMode { kText, kBinary };

std::unique_ptr<std::istream> open_file_input(const std::string& path, FileMode mode);
std::unique_ptr<std::ostream> open_file_output(const std::string& path, bool append, FileMode mode);
