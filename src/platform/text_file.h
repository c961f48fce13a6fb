// Text-mode file streams with the line ends of Windows on every platform. The execution log is
// opened through these before the platform object is chosen, so they are plain functions.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

std::unique_ptr<std::istream> open_text_input(const std::string& path);
std::unique_ptr<std::ostream> open_text_output(const std::string& path, bool append);
