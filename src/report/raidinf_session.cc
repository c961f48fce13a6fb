/*
 * Builds raidinf command lines and runs the login and logout of one management-server session,
 * each through run_with_retries with its own pause after a failed attempt. Login hands back how
 * many attempts failed, so a caller can charge that waiting time elsewhere. A failed login logs no
 * ERROR here, and the caller writes it. A failed logout logs its own ERROR, so a caller that drops
 * the result still leaves a trace.
 */
#include "report/raidinf_session.h"

#include "log/log.h"
#include "util/exec_command.h"
#include "util/retry.h"

namespace {

constexpr unsigned kLoginPauseMs = 120000;
constexpr unsigned kLogoutPauseMs = 10000;

}  // namespace

CommandLine raidinf_command(const std::string& raidinf_folder) {
  CommandLine line("");
  // Per the header, the folder and the tool name go in as one quoted argument, so blanks in the
  // folder path do not split the command.
  line.argument(raidinf_folder, "", "\\raidinf");
  return line;
}

bool raidinf_login(const ReportTarget& target, int retry, int& failures) {
  CommandOutcome login =
      run_with_retries(raidinf_command(target.raidinf_folder)
                           .text(" -login ")
                           .argument(target.user)
                           .text(" ")
                           .argument(target.password)
                           .text(" -servername ")
                           .argument(target.server)
                           .text(" -port ")
                           .argument(target.port)
                           .text(" -serial ")
                           .serial(target.serial),
                       {once_and_retries(retry, kLoginPauseMs), storage_ope, false},
                       [](int failed, const std::string& result) {
                         return text("Login失敗[retry count: ", failed, " ] ", result);
                       });
  // Set whether or not the login succeeded, so a caller sees the failed attempts even on success;
  // wait_for_report charges each one as six 20 s poll units.
  failures = login.failures;
  if (login.succeeded) {
    write_log(DEBUG, storage_ope, "Login成功:" + target.server + exec_result_text(login.result));
    return true;
  }
  // No ERROR on this path: every caller logs its own.
  return false;
}

bool raidinf_logout(const ReportTarget& target, int retry) {
  CommandOutcome logout = run_with_retries(
      raidinf_command(target.raidinf_folder).text(" -logout -servername ").argument(target.server),
      {once_and_retries(retry, kLogoutPauseMs), storage_ope, false},
      [](int failed, const std::string& result) {
        return text("Logout失敗[retry count: ", failed, " ] ", result);
      });
  if (logout.succeeded) {
    write_log(DEBUG, storage_ope, "Logout成功:" + target.server);
  } else {
    // Unlike login, logout reports its failure itself.
    write_log(ERROR, storage_ope, "Storage Consoleへのログアウト実行不可");
  }
  return logout.succeeded;
}
