// Environment discovery by the real program on a simulated maintenance PC.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/simulated_site.h"

namespace {

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DiscoveryEndToEnd, CollectionSwitchedOffEndsWithZeroAfterTheDiscoveryStages) {
  SimulatedSite site("--collection off");
  ProgramRun run = site.program->run();
  EXPECT_EQ(run.exit_status, 0);
  auto lines = site.program->log_lines();
  // The settings line names each switch with a label and the generations; a new step's row adds
  // its own part without changing these.
  auto settings = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind(" INFO : [openv check ] 動作設定値  [ログ収集:OFF] / ", 0) == 0;
  });
  ASSERT_NE(settings, lines.end());
  EXPECT_NE(settings->find(" [DUMP収集:OFF] /"), std::string::npos) << *settings;
  EXPECT_EQ(settings->substr(settings->size() - std::string(" [ログ世代数:3]").size()),
            " [ログ世代数:3]");
  EXPECT_TRUE(has_line(lines, " DEBUG: [openv check ] raidinf.exeの検索成功 RET:EXERET/1:0"));
  EXPECT_TRUE(has_line(lines,
                       " INFO : [openv check ] watch_for_k.iniファイルでログ収集を実施が"
                       "許可されていないので、実行を終了する。"));
  EXPECT_FALSE(std::filesystem::exists(site.path("program/tmp")));
  EXPECT_FALSE(std::filesystem::exists(site.path("program/tmp_env")));
}

TEST(DiscoveryEndToEnd, ControllerAddressesOfMonitoredArraysAreRead) {
  SimulatedSite site("--arrays 3 --status Ready,Stopped,Ready --network 61");
  site.program->run();
  auto lines = site.program->log_lines();
  for (const char* line : {
           " DEBUG: [openv check ] 410002フォルダを削除",
           " DEBUG: [openv check ] CTL1のIPアドレスの取得に成功した CTL1 IP=127.61.1.1",
           " DEBUG: [openv check ] CTL2のIPアドレスの取得に成功した CTL2 IP=127.61.1.2",
           " DEBUG: [openv check ] CTL1のIPアドレスの取得に成功した CTL1 IP=127.61.3.1",
           " DEBUG: [openv check ] CTL2のIPアドレスの取得に成功した CTL2 IP=127.61.3.2",
           " DEBUG: [openv check ] SVP/MPCのIPアドレス取得に成功:127.0.0.1",
           " DEBUG: [openv check ] TCPポート番号:51099",
           " DEBUG: [openv check ] 装置のIPアドレス取得に成功",
       }) {
    EXPECT_TRUE(has_line(lines, line)) << line;
  }
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("127.61.2.") != std::string::npos;
  }));
  EXPECT_FALSE(std::filesystem::exists(site.path("program/tmp")));
}

TEST(DiscoveryEndToEnd, MissingManagementSoftwareEndsWithMinusOne) {
  SimulatedSite site;
  site.program->environment.erase("SVP_HOME");
  ProgramRun run = site.program->run();
  EXPECT_EQ(run.exit_status, 255);
  auto lines = site.program->log_lines();
  EXPECT_TRUE(has_line(lines, " ERROR: [storage ope ] 環境変数の出力失敗 RET:EXERET/1:1"));
  EXPECT_TRUE(has_line(lines, " ERROR: [openv check ] 装置情報の取得に失敗した。"));
}

// A search command that ends well without naming the file found nothing: its four attempts and
// pauses run as for a failed search, and the pass ends with -1 instead of reading no file.
TEST(DiscoveryEndToEnd, ASearchThatPrintsNothingFindsNothing) {
  SimulatedSite site;
  site.program->write("where.bat", "#!/bin/sh\nexit 0\n");
  chmod(site.program->path("where.bat").c_str(), 0755);
  EXPECT_EQ(site.program->run().exit_status, 255);
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines, " WARN : [storage ope ] env.propertiesの検索失敗[retry count: "), 4);
  EXPECT_TRUE(has_line(lines,
                       " WARN : [storage ope ] env.propertiesの検索失敗[retry count: 4 ] "
                       " RET:EXERET/1:0 該当なし"));
  EXPECT_TRUE(
      has_line(lines, " ERROR: [storage ope ] StorageConsoleの環境定義ファイルは存在しない "));
  EXPECT_EQ(count_lines(lines, "検索成功"), 0);
  EXPECT_EQ(count_lines(lines, "Source file open error"), 0);
}

// A real site's broken array folder (no status file, a status file without the key, no usable
// controller address) costs that folder only: its messages stay, the healthy array is collected,
// the end of the pass names the broken ones, and the pass ends with -1 for the scheduler to show.
// A folder the operator hid is no array at all, as plain "dir/b" would not list it.
TEST(DiscoveryEndToEnd, BrokenArrayFoldersCostThemselvesOnly) {
  SimulatedSite site("--arrays 4 --network 79");
  const std::string wk = site.path("svp/wk/");
  std::filesystem::remove(wk + "410001/svp_send/status.properties");
  std::ofstream(wk + "410002/svp_send/status.properties") << "com.storage.sanproject.other=1\n";
  std::ofstream(wk + "410003/svp_send/cnf/GumIPaddress.properties")
      << "com.storage.sanproject.addr.gum1= \ncom.storage.sanproject.addr.gum2=\n";
  std::filesystem::copy(wk + "410004", wk + "410005", std::filesystem::copy_options::recursive);
  ASSERT_EQ(setxattr((wk + "410005").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
  site.start_controllers();
  EXPECT_EQ(site.program->run().exit_status, 255);
  auto lines = site.program->log_lines();
  for (const char* line : {
           " ERROR: [storage ope ] status.propertiesのファイルコピーができない ",
           " ERROR: [storage ope ] "
           "装置状態定義ファイル(status.properties)の情報が取得できないため終了",
           " ERROR: [openv check ] 識別番号:410003のCTLのIPアドレスが1つも取得できない",
           " INFO : [openv check ] 収集結果:監視対象の装置4台のうち1台のログを収集した。",
           " WARN : [openv check ] ログを収集できなかった装置:410001, 410002, 410003",
           " ERROR: [openv check ] 装置として扱えないフォルダがあったため、異常終了とする:410001, "
           "410002, 410003",
       }) {
    EXPECT_TRUE(has_line(lines, line)) << line;
  }
  EXPECT_EQ(count_lines(lines, "410005"), 0);
  EXPECT_EQ(count_lines(names_in(site.path("program/release")), "RIZAvazuve_412344_"), 2);
}

}  // namespace
