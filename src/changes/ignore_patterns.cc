/*
 * Reads the ignore-pattern file into a list, skipping blank and comment lines and, with a WARN,
 * lines over the length or count limit; is_ignored then tests a compared line against each pattern
 * in turn.
 */
#include "changes/ignore_patterns.h"

#include "log/log.h"
#include "log/repeated_warnings.h"
#include "platform/platform.h"
#include "util/text_lines.h"
#include "util/wildcard.h"

std::vector<std::string> read_ignore_patterns() {
  std::vector<std::string> patterns;
  auto file = platform().open_input(kIgnorePatternsFile, FileMode::kText);
  if (file->fail()) {
    log_openv(DEBUG, std::string(kIgnorePatternsFile) + "がないため、すべての行を比較する。");
    return patterns;
  }
  RepeatedWarnings skipped(openv_check, std::string(kIgnorePatternsFile) + "の使わない行");
  std::string line;
  for (size_t number = 1; read_line(*file, line); ++number) {
    // A trailing '\r' is dropped so that a CRLF line gives the same pattern as an LF line.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (is_blank_or_comment(line)) {
      continue;
    }
    if (line.size() > kMaxPatternLength) {
      skipped.warn(text(kIgnorePatternsFile, "の", number, "行目は", kMaxPatternLength,
                        "文字を超えるため、使わない。"));
    } else if (patterns.size() >= kMaxIgnorePatterns) {
      skipped.warn(text(kIgnorePatternsFile, "の", number, "行目は、パターンが", kMaxIgnorePatterns,
                        "個を超えるため、使わない。"));
    } else {
      patterns.push_back(line);
    }
  }
  log_openv(DEBUG, text(kIgnorePatternsFile, "から比較しない行のパターンを", patterns.size(),
                        "個読んだ。"));
  return patterns;
}

bool is_ignored(const std::vector<std::string>& patterns, std::string_view line) {
  // The first match decides; an empty list matches nothing, so a missing file leaves every line
  // compared.
  for (const std::string& pattern : patterns) {
    if (wildcard_match(pattern, line)) {
      return true;
    }
  }
  return false;
}
