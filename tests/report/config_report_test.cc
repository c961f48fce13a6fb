// The configuration report's steps on the fake platform: raidinf scripted, pauses on the virtual
// clock.
#include "report/config_report.h"

#include <algorithm>

#include "discovery/environment.h"
#include "report/raidinf_session.h"
#include "support/unit_test.h"

namespace {

// Every expected command is compared as a whole string with what the fake recorded, so any change
// to how the code quotes the tool's path or its arguments shows up here first.
const std::string kTool = "\"C:\\raidinf\\raidinf\"";
// The part after the timestamp, "ConfigReport_Zvn", is the tag that the leftover and full-store
// cases look for in the report list.
const std::string kName = "20261212090307_ConfigReport_Zvn";  // made at the fake clock's time
// This is the only command that carries the password "pw"; the first test checks that " pw " never
// reaches the log.
const std::string kLogin =
    kTool +
    " -login \"maintenance\" \"pw\" -servername \"10.0.0.1\" -port \"51099\" "
    "-serial 412341";
const std::string kLogout = kTool + " -logout -servername \"10.0.0.1\"";
const std::string kList = kTool + " get reportinfo -servername \"10.0.0.1\"";
const std::string kAdd = kTool + " add report -servername \"10.0.0.1\" -report \"" + kName + "\"";
const std::string kDownload = kTool + " download report -servername \"10.0.0.1\" -report \"" +
                              kName + "\" -targetfolder \"rawdata\\W\"";
const std::string kSearch = "where /r rawdata\\W Report_" + kName + ".tgz";
// Each scripted list reply starts with this header, so a reply of the header alone stands for an
// empty store.
const std::string kHeader = "REPORT_NAME                      STATUS\n";

// This builds the delete command for any name; the tests use it for tagged leftovers, for the last
// report of a full store and for the report that was just made.
std::string delete_of(const std::string& name) {
  return kTool + " delete report -servername \"10.0.0.1\" -report \"" + name + "\"";
}

// A list line: the name in its first 32 characters.
std::string line_of(const std::string& name) {
  // The name is padded to 32 columns before the status. For example, kName has 14 + 17 = 31
  // characters, so it gets one blank before " Complete".
  std::string line = name;
  line.resize(32, ' ');
  return line + " Complete\n";
}

class ConfigReportTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    raidinf_folder = "C:\\raidinf";
    // Clearing and making room find an empty store; the first poll finds the new report.
    fake.script(kList, kHeader);
    fake.script_then(kList, kHeader);
    fake.script_then(kList, kHeader + line_of(kName));
    fake.script(kSearch, "rawdata\\W\\Report_" + kName + ".tgz\n");
  }

  // The fields are the folder, server, port, user, password, checked serial and target folder, in
  // that order; the expected command strings are built from these values.
  ReportTarget target() const {
    return {raidinf_folder, "10.0.0.1", "51099",
            "maintenance",  "pw",       CheckedSerial::check("412341"),
            "rawdata\\W"};
  }
  int collect() { return collect_config_report(target(), 3); }
  // This counts exact matches among the recorded commands, so a command with different quoting
  // counts as zero.
  int count(const std::string& command) const {
    return static_cast<int>(std::count(fake.commands.begin(), fake.commands.end(), command));
  }
  // This keeps only the pauses of one length, so a test can count them when waits and retry pauses
  // are mixed.
  std::vector<unsigned> pauses_of(unsigned milliseconds) const {
    std::vector<unsigned> found;
    std::copy_if(fake.pauses.begin(), fake.pauses.end(), std::back_inserter(found),
                 [&](unsigned pause) { return pause == milliseconds; });
    return found;
  }
};

// There are no pauses because the first poll finds the report and the first search finds the file.
TEST_F(ConfigReportTest, ReportIsMadeDownloadedFoundAndDeleted) {
  EXPECT_EQ(collect(), 0);
  EXPECT_EQ(fake.commands, (std::vector<std::string>{kLogin, kList, kList, kAdd, kList, kDownload,
                                                     kSearch, delete_of(kName), kLogout}));
  EXPECT_TRUE(fake.pauses.empty());
  EXPECT_EQ(read_file("ZIVO_WATCH_EXEC_for_k.log").find(" pw "), std::string::npos)
      << "the login line carries the password and is never logged";
  EXPECT_TRUE(
      logged(" DEBUG: [storage ope ] 構成レポート名に [ConfigReport_Zvn]の文字列を含む"
             "構成レポートは存在しない"));
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] 検出:" + kName));
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] 作成した構成レポート検出:Report_" + kName +
                     ".tgz：rawdata\\W\\Report_" + kName + ".tgz"));
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] CMD：" + kAdd));
}

// "Weekly" lacks the tag and is kept. Commands 2 to 4, which follow the login and the first list,
// are the two deletes and then the next list.
TEST_F(ConfigReportTest, LeftoversCarryingTheTagAreDeletedFirst) {
  const std::string old1 = "20261201000000_ConfigReport_Zvn";
  const std::string old2 = "20261202000000_ConfigReport_Zvn";
  fake.script(kList, kHeader + line_of("Weekly") + line_of(old1) + line_of(old2));
  fake.script_then(kList, kHeader + line_of("Weekly"));
  fake.script_then(kList, kHeader + line_of("Weekly") + line_of(kName));
  EXPECT_EQ(collect(), 0);
  EXPECT_EQ(std::vector<std::string>(fake.commands.begin() + 2, fake.commands.begin() + 5),
            (std::vector<std::string>{delete_of(old1), delete_of(old2), kList}));
  EXPECT_TRUE(
      logged(" DEBUG: [storage ope ] 構成レポート名に [ConfigReport_Zvn]の文字列を含む"
             "構成レポートはすべて削除済"));
}

// A full store loses its last report, whatever its owner named it, as long as quoting can carry
// the name; one that it cannot carry is left alone, and no report can be made.
TEST_F(ConfigReportTest, FullStoreLosesItsLastReportWhateverItsName) {
  // Names with cmd.exe operators or Japanese text can still be quoted and deleted. A '%' expansion
  // or an embedded '"' cannot be carried by quoting, so that report is kept, no add is issued and
  // collect returns -1.
  const std::pair<const char*, bool> cases[] = {
      {"Foreign19", true},    {"ops@weekly", true}, {"Q4 report(old)", true}, {"a&b ^c<d>|e", true},
      {"週次レポート", true}, {"50%PATH%", false},  {"quote\"d", false},
  };
  // The commands and the log are cleared for each case, so the counts and the WARN check see only
  // that case.
  for (const auto& [last, deletable] : cases) {
    SCOPED_TRACE(last);
    fake.commands.clear();
    clear_log();
    std::string full = kHeader;
    // Nineteen "Foreign" lines plus the case's last name make 20 lines, which matches the
    // "出力件数:20" log line. The replies are: leftover check (full), room check (full), the list
    // after the delete (nineteen), and the poll (nineteen plus the new report).
    for (int i = 0; i < 19; ++i) {
      full += line_of("Foreign" + std::to_string(i));
    }
    std::string nineteen = full;
    full += line_of(last);
    fake.script(kList, full);
    fake.script_then(kList, full);
    fake.script_then(kList, nineteen);
    fake.script_then(kList, nineteen + line_of(kName));
    EXPECT_EQ(collect(), deletable ? 0 : -1);
    EXPECT_EQ(count(delete_of(last)), deletable ? 1 : 0);
    EXPECT_EQ(count(kAdd), deletable ? 1 : 0);
    EXPECT_EQ(logged(" WARN : [storage ope ] 構成レポート名に使えない文字を含むため削除しない"
                     "[report:" +
                     std::string(last) + "] "),
              !deletable);
  }
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] 構成レポート一覧の出力件数:20"));
}

// There are five list replies: leftovers, room, then polls 1 and 2 (empty) and poll 3 (found). Two
// waits give two 20000 ms pauses. Three logins and three logouts, one more of each per wait, show
// that the session is closed while waiting.
TEST_F(ConfigReportTest, ReportReadyOnTheThirdPoll) {
  fake.script(kList, kHeader);
  fake.script_then(kList, kHeader);
  fake.script_then(kList, kHeader);
  fake.script_then(kList, kHeader);
  fake.script_then(kList, kHeader + line_of(kName));
  EXPECT_EQ(collect(), 0);
  EXPECT_EQ(fake.pauses, (std::vector<unsigned>{20000, 20000}));
  EXPECT_EQ(count(kLogin), 3);
  EXPECT_EQ(count(kLogout), 3);
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] 作成した構成レポート検出中：2"));
}

// 180 pauses of 20000 ms add up to 3,600,000 ms, which is one hour. The session still ends with a
// logout, and no download is tried.
TEST_F(ConfigReportTest, ReportThatNeverShowsUpTimesOutAfterAnHour) {
  fake.script(kList, kHeader);
  EXPECT_EQ(collect(), -1);
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(180, 20000));
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] 作成した構成レポート検出中：180"));
  EXPECT_TRUE(logged(" ERROR: [storage ope ] 構成レポート作成処理タイムアウト "));
  EXPECT_EQ(fake.commands.back(), kLogout);
  EXPECT_EQ(count(kDownload), 0);
}

// Each failed login costs six units of 20000 ms (120000 ms). A cycle is 1 wait plus 4 × 6 = 25
// units, and the eighth cycle starts at 175 units, which is under 180, so 8 waits are expected.
TEST_F(ConfigReportTest, FailedLoginsWhileWaitingAreChargedAtTwoMinutes) {
  fake.script(kList, kHeader);
  fake.script(kLogin, "", 0);
  fake.script_then(kLogin, "", 1);  // every login after the first fails
  EXPECT_EQ(collect(), -1);
  // Each cycle: one unit of waiting and four failed logins of six units each.
  EXPECT_EQ(pauses_of(20000).size(), 8u);
  EXPECT_TRUE(logged(" ERROR: [storage ope ] Storage Consoleへのログイン実行不可"));
}

// Each of the 4 download attempts fails with return code 1 and is followed by a 120000 ms pause;
// the warning names the fourth retry.
TEST_F(ConfigReportTest, FailedDownload) {
  fake.script(kDownload, "", 1);
  EXPECT_EQ(collect(), -1);
  EXPECT_EQ(count(kDownload), 4);
  EXPECT_EQ(pauses_of(120000).size(), 4u);
  EXPECT_TRUE(
      logged(" WARN : [storage ope ] 構成レポートダウンロード失敗[retry count: 4 ]  "
             "RET:EXERET/1:1"));
  EXPECT_TRUE(logged(" ERROR: [storage ope ] 構成レポートダウンロード不可 "));
  EXPECT_EQ(fake.commands.back(), kLogout);
}

// Five searches with four 10000 ms pauses between them all miss the report's file, so the report
// is not deleted.
TEST_F(ConfigReportTest, FileNotFoundAfterTheLastSearchPass) {
  fake.script(kSearch, "rawdata\\W\\other.tgz\n");
  EXPECT_EQ(collect(), -1);
  EXPECT_EQ(count(kSearch), 5);
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_TRUE(logged(" ERROR: [storage ope ] 構成レポート検索不可"));
  EXPECT_EQ(count(delete_of(kName)), 0);
}

// A delete that keeps failing costs four 120000 ms pauses but does not turn the collection into a
// failure.
TEST_F(ConfigReportTest, FailedFinalDeleteStillSucceeds) {
  fake.script(delete_of(kName), "", 1);
  EXPECT_EQ(collect(), 0);
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 120000));
  EXPECT_TRUE(logged(" ERROR: [storage ope ] 作成した構成レポート削除不可 "));
  EXPECT_EQ(fake.commands.back(), kLogout);
}

// All four logins fail with code 5, each followed by a 120000 ms pause. Nothing else is run, not
// even a logout, and the error is the last log line.
TEST_F(ConfigReportTest, LoginThatFailsOnEveryAttempt) {
  fake.script(kLogin, "", 5);
  EXPECT_EQ(collect(), -1);
  EXPECT_EQ(fake.commands, std::vector<std::string>(4, kLogin));
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 120000));
  EXPECT_TRUE(logged(" WARN : [storage ope ] Login失敗[retry count: 4 ]  RET:EXERET/1:5"));
  EXPECT_EQ(log_lines().back(), " ERROR: [storage ope ] Storage Consoleへのログイン実行不可");
}

}  // namespace
