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
  line.argument(raidinf_folder, "", "\\raidinf");
  return line;
}

int raidinf_login(const std::string& raidinf_folder, const std::string& host,
                  const std::string& user, const std::string& serial, const std::string& port,
                  const std::string& password, int retry, int& failures) {
  CommandOutcome login =
      run_with_retries(raidinf_command(raidinf_folder)
                           .text(" -login ")
                           .argument(user)
                           .text(" ")
                           .argument(password)
                           .text(" -servername ")
                           .argument(host)
                           .text(" -port ")
                           .argument(port)
                           .text(" -serial " + serial),
                       {once_and_retries(retry, kLoginPauseMs), storage_ope, false},
                       [](int failed, const std::string& result) {
                         return text("Login失敗[retry count: ", failed, " ] ", result);
                       });
  failures = login.failures;
  if (login.succeeded) {
    write_log(DEBUG, storage_ope, "Login成功:" + host + exec_result_text(true, login.return_code));
    return 0;
  }
  return 1;
}

void raidinf_logout(const std::string& raidinf_folder, const std::string& host, int retry) {
  CommandOutcome logout =
      run_with_retries(raidinf_command(raidinf_folder).text(" -logout -servername ").argument(host),
                       {once_and_retries(retry, kLogoutPauseMs), storage_ope, false},
                       [](int failed, const std::string& result) {
                         return text("Logout失敗[retry count: ", failed, " ] ", result);
                       });
  if (logout.succeeded) {
    write_log(DEBUG, storage_ope, "Logout成功:" + host);
  } else {
    write_log(ERROR, storage_ope, "Storage Consoleへのログアウト実行不可");
  }
}
