// Values from files and tools that the program does not control, put into command lines on a
// simulated site and run through wincmd, which treats & | > % as cmd does: nothing but the
// program's own commands may run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/simulated_site.h"

namespace fs = std::filesystem;

namespace {

// No file named pwned.txt anywhere below the site, whose files the walk did find.
bool nothing_injected(const SimulatedSite& site) {
  int walked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(site.root)) {
    ++walked;
    if (entry.path().filename() == "pwned.txt") {
      return false;
    }
  }
  return walked > 0;
}

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

const char* const kCollected = "configinfo収集:取得成功 / 構成レポート収集:取得成功";

TEST(OutsideTextEndToEnd, AServerAddressThatIsACommandIsRefused) {
  SimulatedSite site("--arrays 1 --network 72");
  write(site.path("svp/wk/supervisor/dkcman/cnf/env.properties"),
        "com.storage.sanproject.registry.host=127.0.0.1 & echo INJECTED > pwned.txt &\n");
  site.start_controllers();
  EXPECT_EQ(site.program->run().exit_status, 255);
  EXPECT_TRUE(nothing_injected(site));
  EXPECT_EQ(
      count_lines(site.program->log_lines(), " ERROR: [openv check ] IPアドレスの取得に失敗した"),
      1);
}

// Quoted, a password with & and > is one argument: raidinf gets it whole and nothing else runs.
TEST(OutsideTextEndToEnd, APasswordWithOperatorsIsOneArgument) {
  SimulatedSite site("--arrays 1 --network 73");
  write(site.path("program/watch_for_k.ini"),
        "start_collection=on\ndump_collection=off\nuser=admin\npassword=pw>pwned.txt&x^y\n");
  for (const char* address : {"127.73.1.1", "127.73.1.2"}) {
    site.controllers.push_back(std::make_unique<SimulatedController>(
        address, "--serial 412341 --user admin --password pw>pwned.txt&x^y",
        site.path("controllers/410001")));
  }
  EXPECT_EQ(site.program->run().exit_status, 0);
  EXPECT_TRUE(nothing_injected(site));
  EXPECT_EQ(count_lines(site.program->log_lines(), kCollected), 1);
}

TEST(OutsideTextEndToEnd, AnAccountQuotingCannotCarryIsNotUsed) {
  SimulatedSite site("--arrays 1 --network 74");
  write(site.path("program/watch_for_k.ini"),
        "start_collection=on\nuser=admin\npassword=pw\"&echo x>pwned.txt&\"\n");
  site.start_controllers();
  EXPECT_EQ(site.program->run().exit_status, 255);
  EXPECT_TRUE(nothing_injected(site));
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines, " ERROR: [storage ope ] watch_for_k.iniのpasswordに使えない文字"),
            1);
  EXPECT_EQ(count_lines(lines, "connect..."), 0);
  EXPECT_EQ(count_lines(lines, "echo x"), 0);  // the password never reaches the log
}

// The report list holds other users' reports, named as they liked: each goes into a command line
// quoted, so a full store whose last report is "Q4 report(old)" makes room, and a name that is a
// command line runs nothing; only a name that quoting cannot carry is skipped.
TEST(OutsideTextEndToEnd, ReportNamesGoIntoCommandLinesQuoted) {
  SimulatedSite site("--arrays 1 --network 75");
  fs::create_directories(site.path("raidinf_store/127.0.0.1"));
  std::string reports = "&type>pwned.txt&ConfigReport_Zvn 0\nx%PATH%ConfigReport_Zvn 0\n";
  for (int i = 0; i < 18; ++i) {
    reports += "Foreign" + std::to_string(i) + " 0\n";
  }
  write(site.path("raidinf_store/127.0.0.1/reports"), reports + "Q4 report(old) 0\n");
  site.start_controllers();
  EXPECT_EQ(site.program->run().exit_status, 0);
  EXPECT_TRUE(nothing_injected(site));
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines,
                        " WARN : [storage ope ] 構成レポート名に使えない文字を含むため削除しない"
                        "[report:x%PATH%ConfigReport_Zvn]"),
            1);
  EXPECT_EQ(count_lines(lines, "構成レポートの削除成功[report:&type>pwned.txt&ConfigReport_Zvn]"),
            1);
  EXPECT_EQ(count_lines(lines, "構成レポートの削除成功[report:Q4 report(old)]"), 1);
  EXPECT_EQ(count_lines(lines, kCollected), 1);
}

// A maintenance PC as it really is: a note in wk, commented keys in every property file, the tool
// in a sub-folder of the remembered one, and the management software in a folder with a blank.
TEST(OutsideTextEndToEnd, DiscoveryCopesWithTheFilesItMeets) {
  SimulatedSite site("--arrays 2 --network 76 --svp-folder 'svp home'");
  const std::string svp = site.path("svp home/wk/");
  write(svp + "readme.txt", "notes of the maintenance staff\n");
  write(svp + "supervisor/dkcman/cnf/env.properties",
        "#com.storage.sanproject.registry.host=old\n"
        "  com.storage.sanproject.registry.host=127.0.0.1\n"
        "! com.storage.sanproject.registry.host=new\n");
  write(svp + "supervisor/mappiniset/mpprt/cnf/mappsetportset.properties",
        "#port.setting.RMIClassLoaderHttps.localport=1\n"
        "port.setting.RMIClassLoaderHttps.localport=51099\n");
  write(svp + "410002/svp_send/status.properties",
        "#com.storage.sanproject.process.status=Stopped\n"
        "com.storage.sanproject.process.status=Ready\n");
  write(svp + "410001/svp_send/cnf/GumIPaddress.properties",
        "com.storage.sanproject.addr.gum1=127.76.1.1\n"
        "#com.storage.sanproject.addr.gum1=127.99.9.9\n"
        "com.storage.sanproject.addr.gum2=127.76.1.2\n");
  const std::string tool = site.path("drive_c/Program Files (x86)/raidinf");
  fs::create_directories(tool + "/bin");
  fs::rename(tool + "/raidinf.exe", tool + "/bin/raidinf.exe");
  site.start_controllers();
  EXPECT_EQ(site.program->run().exit_status, 0);
  EXPECT_EQ(count_lines(site.program->log_lines(), kCollected), 2);
  EXPECT_NE(site.program->read("search_file_for_k.ini")
                .find("info_raidinf_exe=C:\\Program Files (x86)\\raidinf\\bin"),
            std::string::npos);
}

}  // namespace
