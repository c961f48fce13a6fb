/*
 * Line tools for outside text: read_line reads with a bound on each line, and the others work on
 * strings already in memory.
 */
#include "util/text_lines.h"

bool read_line(std::istream& in, std::string& line) {
  line.clear();
  // With noskipws set, the sentry skips no leading blanks and only checks that the stream can be
  // read.
  std::istream::sentry ready(in, true);
  if (!ready) {
    return false;
  }
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      // An end with nothing read fails as getline does; an unterminated last line is still
      // returned, with only eofbit set.
      in.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
      return !line.empty();
    }
    if (c == '\n') {
      return true;
    }
    // Bytes past the limit are consumed but dropped; a carriage return before the line feed is
    // kept.
    if (line.size() < kMaxLineLength) {
      line.push_back(static_cast<char>(c));
    }
  }
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final line feed adds no empty line: "a\nb\n" gives "a" and "b", and an empty text gives
  // none.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

std::string trim_blanks(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string join_names(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    joined += (joined.empty() ? "" : ", ") + name;
  }
  return joined;
}

bool is_blank_or_comment(const std::string& line) {
  size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}
