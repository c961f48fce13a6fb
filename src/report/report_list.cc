/*
 * Cuts "get reportinfo" output to its header and at most 20 report lines, takes the padded name
 * column of a line, and counts the lines holding a name.
 */
#include "report/report_list.h"

#include <algorithm>

#include "util/text_lines.h"

std::vector<std::string> report_table(const std::string& output) {
  std::vector<std::string> lines = split_lines(output);
  if (lines.size() > kReportTableLines) {
    lines.resize(kReportTableLines);
  }
  return lines;
}

std::string report_name_of(const std::string& line) {
  std::string name = line.substr(0, kReportNameLength);
  // A column of only blanks gives npos, and npos + 1 wraps to 0, so the name comes out empty.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

int lines_naming(const std::vector<std::string>& lines, const std::string& name) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    // A substring match, so a line holding a longer name that contains this one counts too.
    return line.find(name) != std::string::npos;
  }));
}
