// The list of configuration reports as "raidinf get reportinfo" prints it: a header line, then one
// line per report whose first 32 characters hold its name, padded with blanks. The store holds at
// most 20 reports; the names are other users' too, written as they liked.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kReportNameLength = 32;
constexpr size_t kReportTableLines = 21;  // the header and 20 reports

// The header and at most 20 report lines of a list.
std::vector<std::string> report_table(const std::string& output);

// The name column of a list line, without the blanks that pad it.
std::string report_name_of(const std::string& line);

// How many of lines hold name.
int lines_naming(const std::vector<std::string>& lines, const std::string& name);
