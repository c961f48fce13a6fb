// Text-mode file streams with the line ends of Windows on every platform; the platforms' file
// streams (Platform::open_input, open_output) are these.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>

std::unique_ptr<std::istream> open_text_input(const std::string& path);
std::unique_ptr<std::ostream> open_text_output(const std::string& path, bool append);
