// The operator's patterns of lines that the change report leaves out (a time stamp, a counter that
// changes every day): config_changes_ignore_for_k.txt in the program folder, one pattern of '*'
// and '?' per line, matched against the whole line; '#' starts a comment.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* kIgnorePatternsFile = "config_changes_ignore_for_k.txt";
// A longer pattern is skipped: matching costs the product of the two lengths.
constexpr size_t kMaxPatternLength = 1000;
// The patterns taken; the lines after are skipped with a WARN.
constexpr size_t kMaxIgnorePatterns = 100;

// The patterns of the file, none when it is missing. A pattern that is skipped is named in a WARN
// with its line number, the first few of them in full.
std::vector<std::string> read_ignore_patterns();

// True when line (without its line end) matches one of the patterns.
bool is_ignored(const std::vector<std::string>& patterns, std::string_view line);
