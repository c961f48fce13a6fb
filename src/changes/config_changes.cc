#include "changes/config_changes.h"

#include <string_view>
#include <vector>

#include "changes/ignore_patterns.h"
#include "changes/line_diff.h"
#include "changes/previous_configinfo.h"
#include "log/log.h"
#include "log/message_texts.h"
#include "log/pass_event.h"
#include "log/printable_text.h"
#include "platform/platform.h"
#include "util/archive_name.h"

namespace {

// One side of the comparison: its file's name, its bytes and its lines as compared.
struct Side {
  const char* label;  // "前回" or "今回"
  std::string name;
  std::string text;
  // Without line ends and trailing blanks, the ignored ones left out.
  std::vector<std::string_view> lines;
  size_t ignored = 0;
};

// The report: its header, then the diff or one line of why there is none.
struct Report {
  std::vector<std::string> header;
  std::string verdict;  // no diff: what the file says instead
  LineEdits edits;
  bool has_diff = false;
  bool warned = false;  // the verdict is a WARN of the log already
};

// A comparison that a bound or a failure stopped: the report and a WARN say why.
void not_compared(Report& report, const std::string& why) {
  report.verdict = why;
  report.warned = true;
  log_openv(WARN, "構成の変更:" + why);
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The attempt's configinfo file, one byte more than kMaxComparedBytes at most.
bool read_current(const std::string& path, std::string& text) {
  auto file = platform().open_input(path, FileMode::kBinary);
  if (file->fail()) {
    return false;
  }
  char block[64 * 1024];
  while (text.size() <= kMaxComparedBytes && file->read(block, sizeof block).gcount() > 0) {
    text.append(block, static_cast<size_t>(file->gcount()));
  }
  return !file->bad();
}

// The side's lines, each without its line end and trailing blanks; a line that an ignore pattern
// matches takes no part. False when there are more than kMaxComparedLines.
bool split_side(Side& side, const std::vector<std::string>& patterns) {
  std::string_view text = side.text;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t kept = line.find_last_not_of(" \t\r");
    line = kept == std::string_view::npos ? std::string_view() : line.substr(0, kept + 1);
    if (is_ignored(patterns, line)) {
      ++side.ignored;
    } else if (side.lines.size() == kMaxComparedLines) {
      return false;
    } else {
      side.lines.push_back(line);
    }
  }
  return true;
}

// A line of the diff as the report shows it: tabs as they are, everything that is no printable
// code page 932 character escaped as the log escapes it.
std::string shown_line(char mark, std::string_view line) {
  std::string shown(1, mark);
  while (true) {
    size_t tab = line.find('\t');
    shown += printable_text(std::string(line.substr(0, tab)));
    if (tab == std::string_view::npos) {
      return shown;
    }
    shown += '\t';
    line = line.substr(tab + 1);
  }
}

// Both sides compared, the report's verdict set when there is no diff to write.
void compare(Side& before, Side& after, Report& report) {
  const std::vector<std::string> patterns = read_ignore_patterns();
  for (Side* side : {&before, &after}) {
    if (side->text.size() > kMaxComparedBytes || !split_side(*side, patterns)) {
      not_compared(report, text(side->label, "のconfiginfoファイル(", side->name, ")が",
                                kMaxComparedLines, "行または", kMaxComparedBytes / (1024 * 1024),
                                "MiBを超えるため、比較しない。"));
      return;
    }
  }
  if (before.ignored + after.ignored > 0) {
    report.header.push_back(text("比較しない行(", kIgnorePatternsFile, "):前回", before.ignored,
                                 "行、今回", after.ignored, "行"));
  }
  if (compare_lines(before.lines, after.lines, report.edits) == Comparison::kTooManyChanges) {
    not_compared(report, text("共通の行の順序の違いが多すぎて、比較の上限(",
                              kComparisonMemoryBound / (1024 * 1024),
                              "MiB、数秒)を超えるため、比較しない。"));
    return;
  }
  report.has_diff = report.edits.added() + report.edits.removed() > 0;
  if (!report.has_diff) {
    report.verdict = "前回の収集から構成の変更はない。";
  }
}

// Writes the report; "" when all of it reached the file, else why not.
std::string write_report(const std::string& path, const Side& before, const Side& after,
                         const Report& report) {
  auto file = platform().open_output(path, false, FileMode::kText);
  for (const std::string& line : report.header) {
    *file << line << '\n';
  }
  if (!report.has_diff) {
    *file << report.verdict << '\n';
  } else {
    *file << "--- " << before.name << '\n' << "+++ " << after.name << '\n';
    size_t lines = 0;
    visit_unified_hunks(
        report.edits, before.lines, after.lines, [&](char mark, std::string_view line) {
          if (++lines <= kMaxReportLines) {
            *file << (mark == '@' ? std::string(line) : shown_line(mark, line)) << '\n';
          }
        });
    if (lines > kMaxReportLines) {
      *file << text("(差分はここまで。ほかに", lines - kMaxReportLines, "行ある。)") << '\n';
    }
  }
  file->flush();
  return file->fail() ? file_state_text(path, *file, true) : std::string();
}

// The counts of a comparison, in the log and in the pass's event entry; a comparison that did not
// take place has its WARN.
void log_outcome(const AttemptContext& attempt, const std::string& archive, const Report& report) {
  if (report.warned) {
    return;
  }
  if (!report.has_diff) {
    log_openv(INFO, "構成の変更:" + report.verdict + (archive.empty() ? "" : "(" + archive + ")"));
    return;
  }
  log_openv(INFO, text("構成の変更:前回の収集(", archive, ")から追加", report.edits.added(),
                       "行、削除", report.edits.removed(), "行。"));
  note_config_change(attempt.array.folder_name, attempt.serial.text(), report.edits.added(),
                     report.edits.removed());
}

}  // namespace

bool collect_config_changes(const AttemptContext& attempt) {
  const std::string& serial = attempt.serial.text();
  Side before{"前回", "", "", {}, 0};
  Side after{"今回", base_name(attempt.configinfo_name), "", {}, 0};
  Report report;
  report.header.push_back("構成の変更の報告(シリアル番号:" + serial + ")");
  std::optional<ArchiveName> name = parse_archive_name(base_name(attempt.work_folder), "");
  PreviousConfiginfo previous;
  std::string why_none;
  if (!read_current(attempt.configinfo_name, after.text)) {
    not_compared(report,
                 "今回のconfiginfoファイル(" + after.name + ")を読めないため、比較しない。");
  } else if (!name || !read_previous_configinfo(serial, name->timestamp, previous, why_none)) {
    report.verdict = "比較できる前回の収集がない:" + why_none;
  } else {
    report.header.push_back("前回のアーカイブ:" + previous.archive);
    before.name = previous.name;
    before.text = std::move(previous.text);
    compare(before, after, report);
  }
  const std::string path = attempt.work_folder + "\\" + kChangesFileName;
  std::string failure = write_report(path, before, after, report);
  if (!failure.empty()) {
    // A report cut short would travel in the zip as if it were whole.
    platform().remove_file(path);
    log_openv(WARN, "構成の変更:" + path + "を書き込めなかったため、報告はない。" + failure);
    return false;
  }
  log_outcome(attempt, previous.archive, report);
  return true;
}
