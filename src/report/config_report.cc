#include "report/config_report.h"

#include <vector>

#include "log/log.h"
#include "log/printable_text.h"
#include "report/raidinf_session.h"
#include "report/report_list.h"
#include "util/command_line.h"
#include "util/exec_command.h"
#include "util/retry.h"
#include "util/text_lines.h"

namespace {

constexpr const char* kReportTag = "ConfigReport_Zvn";
constexpr int kPollBound = 180;  // units of 20 s: an hour of waiting
constexpr unsigned kPollPauseMs = 20000;
constexpr unsigned kShortPauseMs = 10000;
constexpr unsigned kLongPauseMs = 120000;
// A store that claims to delete reports but keeps holding 20 must not keep the run forever.
constexpr int kMaxRoomDeletions = 100;

// The list holds other users' reports too, named as they liked (blanks, brackets, '@', '&',
// Japanese text): a name goes into a command line quoted, and only one that quoting cannot carry
// is left alone.
// The WARN of a report name that no command line may carry.
std::string unusable_name_text(const std::string& name) {
  return "構成レポート名に使えない文字を含むため削除しない[report:" +
         printable_text(name.substr(0, 200)) + "] ";
}

bool usable_report_name(const std::string& name) {
  return !name.empty() && is_safe_argument(name);
}

// One call's conversation with raidinf for one array.
class ConfigReport {
 public:
  ConfigReport(const ReportTarget& target, int retry)
      : target_(target),
        retry_(retry),
        name_(get_timestamp(true) + "_ConfigReport_Zvn"),
        file_name_("Report_" + name_ + ".tgz") {}

  int collect() {
    int failures = 0;
    if (!raidinf_login(target_, retry_, failures)) {
      log_storage(ERROR, "Storage Consoleへのログイン実行不可");
      return -1;
    }
    if (!clear_own_reports() || !make_room() || !add_report() || !wait_for_report() ||
        !download() || !find_download()) {
      raidinf_logout(target_, retry_);
      return -1;
    }
    delete_new_report();
    // The report is downloaded: a logout that fails is logged and takes nothing from it.
    raidinf_logout(target_, retry_);
    return 0;
  }

 private:
  // A raidinf command line on the management server, with the arguments that follow
  // "-servername HOST".
  CommandLine on_server(const std::string& verb) const {
    return std::move(raidinf_command(target_.raidinf_folder)
                         .text(" ")
                         .text(verb)
                         .text(" -servername ")
                         .argument(target_.server));
  }

  CommandOutcome step(const CommandLine& command, unsigned pause_ms,
                      const CommandFailureText& failure_text) const {
    return run_with_retries(command, {once_and_retries(retry_, pause_ms), storage_ope, true},
                            failure_text);
  }

  // A step of 2 minutes' pause whose messages differ only in their texts: the WARN of a failed
  // attempt (followed by the failures so far), the DEBUG of success and the ERROR when every
  // attempt failed.
  bool run_step(const CommandLine& command, const char* failure, const char* success,
                const char* impossible) const {
    CommandOutcome outcome =
        step(command, kLongPauseMs, [failure](int failed, const std::string& result) {
          return text(failure, failed, " ] ", result);
        });
    if (!outcome.succeeded) {
      log_storage(ERROR, impossible);
      return false;
    }
    log_storage(DEBUG, success_text(success, outcome));
    return true;
  }

  static std::string success_text(const char* text_before, const CommandOutcome& outcome) {
    return text_before + exec_result_text(outcome.result);
  }

  CommandOutcome list() const {
    CommandOutcome outcome =
        step(on_server("get reportinfo"), kShortPauseMs, [](int failed, const std::string& result) {
          return text("構成レポート一覧出力失敗[retry count: ", failed, " ] ", result);
        });
    if (outcome.succeeded) {
      log_storage(DEBUG, success_text("構成レポート一覧の出力成功", outcome));
      log_storage(DEBUG, "構成レポート一覧出力:\n" + outcome.output);
    }
    return outcome;
  }

  // The header and at most 20 report lines of a list, and the count it logs.
  static std::vector<std::string> logged_table(const std::string& output) {
    std::vector<std::string> lines = report_table(output);
    log_storage(DEBUG, text("構成レポート一覧の出力件数:", static_cast<int>(lines.size()) - 1));
    return lines;
  }

  bool delete_report(const std::string& name) const {
    if (!usable_report_name(name)) {
      log_storage(WARN, unusable_name_text(name));
      return false;
    }
    CommandOutcome outcome = step(on_server("delete report").text(" -report ").argument(name),
                                  kLongPauseMs, [&](int failed, const std::string& result) {
                                    return text("構成レポートの削除失敗[retry count:", failed,
                                                " report:", name, " ] ", result);
                                  });
    if (!outcome.succeeded) {
      log_storage(ERROR, "構成レポート削除不可[report:" + name + "] ");
      return false;
    }
    log_storage(DEBUG,
                "構成レポートの削除成功[report:" + name + "] " + exec_result_text(outcome.result));
    return true;
  }

  // Reports this program left behind in earlier runs go first.
  bool clear_own_reports() const {
    CommandOutcome listed = list();
    if (!listed.succeeded) {
      log_storage(ERROR, "構成レポート一覧出力不可 ");
      return false;
    }
    int deleted = 0;
    for (const std::string& line : logged_table(listed.output)) {
      std::string name = report_name_of(line);
      if (line.find(kReportTag) == std::string::npos) {
        continue;
      }
      if (!usable_report_name(name)) {
        log_storage(WARN, unusable_name_text(name));
        continue;
      }
      if (!delete_report(name)) {
        return false;
      }
      ++deleted;
    }
    log_storage(DEBUG,
                deleted > 0
                    ? "構成レポート名に [ConfigReport_Zvn]の文字列を含む構成レポートはすべて削除済"
                    : "構成レポート名に [ConfigReport_Zvn]の文字列を含む構成レポートは存在しない");
    return true;
  }

  // The store holds at most 20 reports: while it is full, its last listed report goes.
  bool make_room() const {
    for (int deletions = 0;; ++deletions) {
      CommandOutcome listed = list();
      if (!listed.succeeded) {
        log_storage(ERROR, "構成レポート一覧出力不可 ");
        return false;
      }
      std::vector<std::string> table = logged_table(listed.output);
      if (table.size() < kReportTableLines) {
        log_storage(DEBUG,
                    "作成している構成レポートは20件未満のため、新規に構成レポートの作成可能");
        return true;
      }
      if (deletions == kMaxRoomDeletions || !delete_report(report_name_of(table.back()))) {
        if (deletions == kMaxRoomDeletions) {
          log_storage(ERROR, "構成レポート削除不可[report:" + report_name_of(table.back()) + "] ");
        }
        return false;
      }
    }
  }

  bool add_report() const {
    return run_step(on_server("add report").text(" -report ").argument(name_),
                    "構成レポート作成失敗[retry count: ", "構成レポート作成成功",
                    "構成レポート作成不可 ");
  }

  // Polls the list until the new report shows up, logged out during each 20 s pause. The poll
  // counter counts waiting in units of 20 s; failed list attempts (10 s) and failed logins
  // (120 s) are charged at their own pauses, so the counter, not the rounds, ends the wait.
  bool wait_for_report() const {
    int polls = 0;
    int carry = 0;
    Try waited = with_retries({kPollBound + 1, kPollPauseMs}, [&](int round) {
      if (round > 1) {
        int failures = 0;
        if (!raidinf_login(target_, retry_, failures)) {
          log_storage(ERROR, "Storage Consoleへのログイン実行不可");
        }
        polls += 6 * failures;
      }
      ++polls;
      CommandOutcome listed = list();
      carry += listed.failures;
      polls += carry / 2;
      carry %= 2;
      if (!listed.succeeded) {
        log_storage(ERROR, "構成レポート出力不可 ");
        raidinf_logout(target_, retry_);
        listed.output.clear();
      }
      if (lists_new_report(listed.output)) {
        return Try::kDone;
      }
      if (polls > kPollBound) {
        log_storage(ERROR, "構成レポート作成処理タイムアウト ");
        return Try::kGiveUp;
      }
      log_storage(DEBUG, text("作成した構成レポート検出中：", polls));
      raidinf_logout(target_, retry_);
      return Try::kAgain;
    });
    return waited == Try::kDone;
  }

  // True when a list names the new report; each such line and the count are logged.
  bool lists_new_report(const std::string& output) const {
    std::vector<std::string> lines = split_lines(output);
    int found = lines_naming(lines, name_);
    for (int i = 0; i < found; ++i) {
      log_storage(DEBUG, "検出:" + name_);
    }
    log_storage(DEBUG, text("構成レポート一覧の出力件数:", static_cast<int>(lines.size()) - 1));
    return found > 0;
  }

  bool download() const {
    return run_step(on_server("download report")
                        .text(" -report ")
                        .argument(name_)
                        .text(" -targetfolder ")
                        .argument(target_.work_folder),
                    "構成レポートダウンロード失敗[retry count: ", "構成レポートダウンロード成功",
                    "構成レポートダウンロード不可 ");
  }

  // Looks for the downloaded file below the target folder, in retry + 2 passes 10 s apart; each
  // pass is a search under the step's own retries.
  bool find_download() const {
    const int passes = retry_ + 2;
    Try found = with_retries({passes, kShortPauseMs}, [&](int pass) {
      CommandOutcome search =
          step(CommandLine("where /r ").text(target_.work_folder).text(" ").text(file_name_),
               kShortPauseMs, [](int, const std::string& result) {
                 return "ダウンロードした構成レポートの検索が失敗" + result;
               });
      if (!search.succeeded) {
        log_storage(ERROR, "ダウンロードした構成レポートの検索不可 ");
        return Try::kGiveUp;
      }
      log_storage(DEBUG, success_text("ダウンロードした構成レポートの検索成功", search));
      if (holds_download(search.output)) {
        return Try::kDone;
      }
      if (pass == passes) {
        return Try::kAgainAtOnce;  // no pause after the last pass
      }
      log_storage(DEBUG, "構成レポート検索中");
      return Try::kAgain;
    });
    if (found == Try::kAgain) {
      log_storage(ERROR, "構成レポート検索不可");
    }
    return found == Try::kDone;
  }

  // True when a search's output names the downloaded file, each such line logged.
  bool holds_download(const std::string& output) const {
    bool found = false;
    for (const std::string& line : split_lines(output)) {
      if (line.find(file_name_) != std::string::npos) {
        log_storage(DEBUG, "作成した構成レポート検出:" + file_name_ + "：" + line);
        found = true;
      }
    }
    return found;
  }

  // A report left behind is deleted by the next call; the download is what counts.
  void delete_new_report() const {
    run_step(on_server("delete report").text(" -report ").argument(name_),
             "作成した構成レポート削除失敗[retry count: ", "作成した構成レポート削除成功",
             "作成した構成レポート削除不可 ");
  }

  ReportTarget target_;
  int retry_;
  std::string name_;
  std::string file_name_;
};

}  // namespace

int collect_config_report(const ReportTarget& target, int retry) {
  return ConfigReport(target, retry).collect();
}
