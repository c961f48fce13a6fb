#include "collect/serial_number.h"

#include <string_view>

#include "log/log.h"
#include "log/printable_text.h"
#include "ssh/ssh_exec.h"
#include "ssh/ssh_pipeline.h"
#include "util/archive_name.h"
#include "util/retry.h"
#include "util/text_lines.h"

namespace {

constexpr int kAttempts = 4;
constexpr unsigned kPauseMs = 10000;
constexpr std::string_view kMarker = "Serial# : ";

}  // namespace

SerialAnswer serial_from_output(const std::string& output, std::string& serial) {
  for (const std::string& line : split_lines(output)) {
    if (line.find(kMarker) == std::string::npos) {
      continue;
    }
    // The text after the marker's length, whatever stands before the marker in the line, and
    // without the CR of a CR LF line end.
    serial = line.substr(kMarker.size());
    if (!serial.empty() && serial.back() == '\r') {
      serial.pop_back();
    }
    if (!is_serial_text(serial)) {
      write_log(ERROR, storage_ope,
                "シリアル番号が確認できない(serial:" + printable_text(serial.substr(0, 200)) + ")");
      return SerialAnswer::kUnusable;
    }
    write_log(DEBUG, storage_ope,
              "Serial number information found! -> Get Serial number(S/N:" + serial + ")");
    return SerialAnswer::kFound;
  }
  return SerialAnswer::kMissing;
}

int get_serial_number(SshSession& ssh, CheckedSerial& serial) {
  // A failed command waits 10 s before the next attempt; an answer without the marker is asked
  // again at once. An unusable serial ends the probe, and so does a command that ran into the
  // time limit: it would only take as long again on this controller; a transport that cannot
  // carry another command ends it at once, with the attempts made.
  int attempts_made = 0;
  bool transport_lost = false;
  Try probe = with_retries({kAttempts, kPauseMs}, [&](int attempt) {
    attempts_made = attempt;
    std::string exec_output;
    ExecFailure failure = ExecFailure::kNone;
    int rc = ssh2_exec(ssh, "raidcom get system", exec_output, failure);
    if (rc != 0) {
      write_log(WARN, storage_ope, text("raidcom get systemの実行エラー(error:", rc, ")"));
      transport_lost = failure == ExecFailure::kBrokenTransport;
      if (failure == ExecFailure::kTimeLimit || transport_lost) {
        return Try::kGiveUp;
      }
      return Try::kAgain;
    }
    write_log(DEBUG, storage_ope, "raidcom get systemの実行成功");
    std::string text;
    switch (serial_from_output(exec_output, text)) {
      case SerialAnswer::kFound:
        serial = CheckedSerial::check(text);
        return Try::kDone;
      case SerialAnswer::kUnusable:
        return Try::kGiveUp;
      case SerialAnswer::kMissing:
        break;
    }
    return Try::kAgainAtOnce;
  });
  if (probe == Try::kDone || (probe == Try::kGiveUp && !transport_lost)) {
    return probe == Try::kDone ? 0 : -1;
  }
  write_log(ERROR, storage_ope, text("シリアル番号取得失敗(retry count:", attempts_made, ")"));
  return -1;
}
