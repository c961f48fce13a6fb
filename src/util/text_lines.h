// Reading outside text line by line with bounded memory: property files, ini files and command
// output are written by other parties and may hold anything.
#pragma once

#include <istream>
#include <string>
#include <vector>

// Longest line kept; the rest of a longer line is skipped up to its line feed.
constexpr size_t kMaxLineLength = 64 * 1024;

// As std::getline, but keeps at most kMaxLineLength bytes of a line.
bool read_line(std::istream& in, std::string& line);

// The lines of a text (command output), split at line feeds; a last line without one counts.
std::vector<std::string> split_lines(const std::string& text);

// The text before the first line feed, or all of it.
std::string first_line(const std::string& text);

// text without the blanks and tabs around it.
std::string trim_blanks(const std::string& text);

// names one after the other, ", " between them.
std::string join_names(const std::vector<std::string>& names);

// True for a line of an operator's file that holds nothing to read: blanks only, or a comment
// starting with '#' after blanks.
bool is_blank_or_comment(const std::string& line);
