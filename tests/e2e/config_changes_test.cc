// The change report over whole passes: the real program, 7za and the simulated controllers, whose
// answers change between passes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/simulated_site.h"

namespace {

// The report in the zip published last, with LF.
std::string published_report(const SimulatedSite& site) {
  std::string zip;
  for (const std::string& name : names_in(site.path("program/release"))) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) {
      zip = name;
    }
  }
  return output_of("7za e -so '" + site.path("program/release/" + zip) +
                   "' configinfo_changes.txt 2>/dev/null | tr -d '\\r'");
}

// Replaces a line of what the array's controllers answer to "raidcom get port".
void change_port_answer(const SimulatedSite& site, const std::string& from, const std::string& to) {
  const std::string path = site.path("controllers/410001/port.txt");
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary) << text;
}

bool has_error(const std::vector<std::string>& lines) {
  return count_lines(lines, " ERROR: [") > 0;
}

// Three passes with the switch on: the first has nothing to compare with, the second shows the
// changed line of the controller's answer, the third, with the same answers, no change.
TEST(ConfigChangesEndToEnd, ChangesAcrossPasses) {
  SimulatedSite site("--arrays 1 --network 101 --changes on");
  site.start_controllers();
  ASSERT_EQ(site.program->run().exit_status, 0);
  EXPECT_NE(published_report(site).find("比較できる前回の収集がない:rawdataにもreleaseにも、"),
            std::string::npos);

  change_port_answer(site, "CL2-A  FIBRE TAR   AUT  D9", "CL2-A  FIBRE TAR   AUT  DA");
  site.program->write("ZIVO_WATCH_EXEC_for_k.log", "");
  ASSERT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  std::string report = published_report(site);
  EXPECT_NE(report.find("\n@@ -"), std::string::npos) << report;
  EXPECT_NE(report.find("\n-CL2-A  FIBRE TAR   AUT  D9    N    FCAL  N    0   412341   "
                        "50060e8012345610  -\n+CL2-A  FIBRE TAR   AUT  DA    N"),
            std::string::npos)
      << report;
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines, ")から追加1行、削除1行。"), 1);
  EXPECT_EQ(count_lines(lines,
                        " INFO : [openv check ] イベントログに書き込んだ。"
                        "(Information、イベントID:1003)"),
            1);
  EXPECT_EQ(count_lines(lines, "構成変更比較:取得成功"), 1);
  EXPECT_FALSE(has_error(lines));

  site.program->write("ZIVO_WATCH_EXEC_for_k.log", "");
  ASSERT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  EXPECT_NE(published_report(site).find("\n前回の収集から構成の変更はない。\n"), std::string::npos);
  EXPECT_EQ(count_lines(site.program->log_lines(), "イベントID:1000)"), 1);
}

// One generation kept: the previous archive is still there when the step runs, since older
// generations go only after the new zip was packed. Then an ignore pattern that hides the change,
// and earlier archives that 7za cannot read: WARNs, no ERROR, the array collected all the same.
TEST(ConfigChangesEndToEnd, OneGenerationIgnoredLinesAndDamagedArchives) {
  SimulatedSite site("--arrays 1 --network 102 --changes on --life 1");
  site.start_controllers();
  ASSERT_EQ(site.program->run().exit_status, 0);
  change_port_answer(site, "CL1-A  FIBRE", "CL1-A  ISCSI");
  ASSERT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  EXPECT_NE(published_report(site).find("\n+CL1-A  ISCSI"), std::string::npos);

  site.program->write("config_changes_ignore_for_k.txt", "# the first port\r\nCL1-A *\r\n");
  change_port_answer(site, "CL1-A  ISCSI", "CL1-A  FIBRE");
  ASSERT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  std::string report = published_report(site);
  EXPECT_NE(report.find("\n比較しない行(config_changes_ignore_for_k.txt):前回3行、今回3行\n前回の"
                        "収集から構成の変更はない。\n"),
            std::string::npos)
      << report;

  for (const std::string folder : {"rawdata", "release"}) {
    for (const std::string& name : names_in(site.path("program/" + folder))) {
      if (name.find(".zip") != std::string::npos) {
        std::ofstream(site.path("program/" + folder + "/" + name), std::ios::binary) << "no zip";
      }
    }
  }
  site.program->write("ZIVO_WATCH_EXEC_for_k.log", "");
  ASSERT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines, " WARN : [openv check ] 前回の収集のアーカイブの一覧に失敗した。"),
            2);
  EXPECT_FALSE(has_error(lines));
  EXPECT_EQ(count_lines(lines, "監視対象の装置1台のうち1台のログを収集した。"), 1);
  EXPECT_NE(
      published_report(site).find("比較できる前回の収集がない:この装置の前回の収集のアーカイブ"
                                  "2個からconfiginfoファイルを読めなかった。"),
      std::string::npos);
}

}  // namespace
