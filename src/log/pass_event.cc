#include "log/pass_event.h"

#include <vector>

#include "log/log.h"
#include "platform/platform.h"
#include "util/text_lines.h"

namespace {

struct MissedArray {
  std::string folder;
  std::string serial;
  std::string first_error;
};

struct ChangedArray {
  std::string folder;
  std::string serial;
  size_t added;
  size_t removed;
};

struct PassNotes {
  std::vector<MissedArray> missed;
  std::vector<ChangedArray> changed;
  std::string summary;
};

PassNotes& notes() {
  static PassNotes pass;
  return pass;
}

}  // namespace

void mark_array_start() {
  mark_error_lines();
}

std::string first_error_since_array_start() {
  return first_error_line_since_mark();
}

void note_missed_array(const std::string& folder, const std::string& serial,
                       const std::string& first_error) {
  notes().missed.push_back({folder, serial, first_error});
}

void note_config_change(const std::string& folder, const std::string& serial, size_t added,
                        size_t removed) {
  notes().changed.push_back({folder, serial, added, removed});
}

void note_pass_summary(const std::string& summary) {
  notes().summary = summary;
}

void forget_pass_event() {
  notes() = PassNotes();
  forget_error_lines();
}

PassEventKind pass_event_kind(int rc) {
  if (rc != 0) {
    return PassEventKind::kError;
  }
  // The worst line of the pass decides: an ERROR that monitoring would not see otherwise (a
  // controller down while the other collected, a file that could not be read) makes a Warning.
  if (!notes().missed.empty() || error_line_count() != 0) {
    return PassEventKind::kWarning;
  }
  return notes().changed.empty() ? PassEventKind::kInformation
                                 : PassEventKind::kConfigurationChanged;
}

std::string pass_event_text(int rc, const std::string& log_path) {
  // What decided the pass first, as a reader (or a monitoring tool that shows the first line)
  // needs it: the pass's ERROR lines, then the arrays missed, then the pass summary.
  const PassNotes& pass = notes();
  std::string entry;
  for (const std::string& error : error_lines()) {
    entry += "ERROR:" + error + "\r\n";
  }
  if (error_line_count() > error_lines().size()) {
    entry += text("ほかに", error_line_count() - error_lines().size(), "件のERRORがある。\r\n");
  }
  for (const MissedArray& array : pass.missed) {
    entry += "ログを収集できなかった装置:" + array.folder +
             (array.serial.empty() ? "" : "(シリアル番号:" + array.serial + ")") +
             (array.first_error.empty() ? "" : " 最初のERROR:" + array.first_error) + "\r\n";
  }
  for (const ChangedArray& array : pass.changed) {
    entry += text("構成が変わった装置:", array.folder, "(シリアル番号:", array.serial, ") 追加",
                  array.added, "行、削除", array.removed, "行\r\n");
  }
  if (!pass.summary.empty()) {
    entry += pass.summary + "\r\n";
  }
  entry += "実行ログ:" + log_path + "\r\n";
  return entry + text("Zedrinストレージ ログ収集モジュールの処理終了(rc:", rc, ")");
}

namespace {

const char* kind_name(PassEventKind kind) {
  return kind == PassEventKind::kError     ? "Error"
         : kind == PassEventKind::kWarning ? "Warning"
                                           : "Information";
}

EventType event_type(PassEventKind kind) {
  return kind == PassEventKind::kError     ? EventType::kError
         : kind == PassEventKind::kWarning ? EventType::kWarning
                                           : EventType::kInformation;
}

// The entry as the execution log keeps it: which entry, at INFO, and its text line by line at
// TRACE, so that a reader of the log sees what monitoring saw (or would have seen) without the
// system's viewer, and on a machine whose system log takes nothing in.
void log_entry(PassEventKind kind, const std::string& entry, int error) {
  std::string which = text(kind_name(kind), "、イベントID:", static_cast<int>(kind));
  if (error == 0) {
    write_log(INFO, openv_check, "イベントログに書き込んだ。(" + which + ")");
  } else {
    write_log(WARN, openv_check,
              text("イベントログに書き込めなかった。(イベントID:", static_cast<int>(kind), ")(",
                   platform().error_text(error), ")"));
  }
  for (std::string line : split_lines(entry)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    write_log(TRACE, openv_check, "イベントログの本文(" + which + "):" + line);
  }
}

}  // namespace

void write_pass_event(int rc, const std::string& log_path, bool enabled) {
  if (!enabled) {
    return;
  }
  PassEventKind kind = pass_event_kind(rc);
  std::string entry = pass_event_text(rc, log_path);
  log_entry(kind, entry,
            platform().report_event(event_type(kind), static_cast<unsigned>(kind), entry));
}
