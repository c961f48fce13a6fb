// Environment discovery by the real program on a simulated maintenance PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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
  EXPECT_TRUE(has_line(lines,
                       " INFO : [openv check ] 動作設定値  [ログ収集:OFF] / [DUMP収集:OFF] / "
                       "[ログ世代数:3]"));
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

}  // namespace
