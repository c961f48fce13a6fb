// Whole collection passes of the real program on a simulated site with its controllers and
// raidinf.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "support/simulated_site.h"

namespace fs = std::filesystem;

namespace {

// The names inside a zip, as Debian's 7za lists them.
std::vector<std::string> zip_contents(const std::string& zip) {
  std::vector<std::string> names;
  std::string command = "7za l -slt '" + zip + "' | sed -n 's/^Path = //p'";
  FILE* pipe = popen(command.c_str(), "r");
  char line[512];
  while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) {
    std::string name(line);
    name.erase(name.find_last_not_of("\r\n") + 1);
    if (name != zip) {
      names.push_back(name);
    }
  }
  if (pipe != nullptr) {
    pclose(pipe);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CollectionEndToEnd, EveryArrayIsCollectedPackedAndPublished) {
  SimulatedSite site("--arrays 2 --network 62");
  site.start_controllers({"127.62.1.1"});  // the first array's CTL1 is down
  ProgramRun run = site.program->run();
  EXPECT_EQ(run.exit_status, 0);
  auto lines = site.program->log_lines();
  EXPECT_EQ(
      count_lines(lines,
                  " INFO : [openv check ] configinfo収集:取得成功 / 構成レポート収集:取得成功"),
      2);
  EXPECT_EQ(
      count_lines(lines,
                  "ディスクアレイへのログインに失敗した(Session create Error)。[IP:127.62.1.1]"),
      1);
  // What the failure means, in words, on a line of its own after it.
  auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("(Session create Error)") != std::string::npos;
  });
  ASSERT_NE(failed, lines.end());
  EXPECT_EQ(failed[1],
            " ERROR: [storage ope ] 原因:コントローラが接続を拒否した。(SSHサーバが止まっているか、"
            "ポート20522で待ち受けていない)");

  auto rawdata = names_in(site.path("program/rawdata"));
  auto release = names_in(site.path("program/release"));
  ASSERT_EQ(rawdata.size(), 4u);  // a folder and a zip per array
  ASSERT_EQ(release.size(), 4u);  // a zip and its marker per array
  for (const char* serial : {"412341", "412342"}) {
    auto folder = std::find_if(rawdata.begin(), rawdata.end(), [&](const std::string& name) {
      return name.find(serial) != std::string::npos && name.find('.') == std::string::npos;
    });
    ASSERT_NE(folder, rawdata.end()) << serial;
    EXPECT_NE(std::find(release.begin(), release.end(), *folder + ".zip"), release.end());
    EXPECT_NE(std::find(release.begin(), release.end(), *folder + ".end"), release.end());
    auto contents = zip_contents(site.path("program/rawdata/" + *folder + ".zip"));
    ASSERT_EQ(contents.size(), 3u) << serial;
    EXPECT_EQ(contents[0].substr(contents[0].size() - 15), "_configinfo.txt");
    EXPECT_EQ(contents[1], "K-series.txt");
    EXPECT_EQ(contents[2].rfind("Report_", 0), 0u);
    EXPECT_EQ(contents[2].substr(contents[2].size() - 21), "_ConfigReport_Zvn.tgz");

    // The configinfo file: "[" + command + "]" LF + output + LF for every command, CR LF on disk.
    std::string configinfo = site.program->read("rawdata/" + *folder + "/" + contents[0]);
    std::string port = "[raidcom get port]\r\nPORT   TYPE  ATTR";
    EXPECT_NE(configinfo.find(port), std::string::npos);
    EXPECT_NE(configinfo.find("\r\n\r\n[raidcom get ldev -ldev_id 12288]\r\nLDEV : 12288\r\n"),
              std::string::npos);
    EXPECT_EQ(configinfo.find("\n\n"), std::string::npos);
    EXPECT_EQ(configinfo.substr(configinfo.size() - 4), "\r\n\r\n");
  }
  EXPECT_FALSE(fs::exists(site.path("program/local_data.txt")));
}

}  // namespace

namespace {

// The next pass must name its work folders with a later second than the last one.
void wait_for_the_next_second() {
  std::time_t start = std::time(nullptr);
  while (std::time(nullptr) == start) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int count_names(const std::vector<std::string>& names, const std::string& part,
                const std::string& end) {
  return static_cast<int>(std::count_if(names.begin(), names.end(), [&](const std::string& n) {
    return n.find(part) != std::string::npos && n.size() >= end.size() &&
           n.compare(n.size() - end.size(), end.size(), end) == 0;
  }));
}

TEST(RetentionEndToEnd, ThreePassesKeepTwoGenerationsAndOnePublishedArchive) {
  SimulatedSite site("--arrays 2 --network 63 --life 2");
  site.start_controllers();
  for (int pass = 0; pass < 3; ++pass) {
    if (pass > 0) {
      wait_for_the_next_second();
    }
    EXPECT_EQ(site.program->run().exit_status, 0);
  }
  auto rawdata = names_in(site.path("program/rawdata"));
  auto release = names_in(site.path("program/release"));
  for (const char* serial : {"_412341_", "_412342_"}) {
    EXPECT_EQ(count_names(rawdata, serial, ".zip"), 2) << serial;
    EXPECT_EQ(count_names(rawdata, serial, ""), 4) << serial;  // two folders and two zips
    EXPECT_EQ(count_names(release, serial, ".zip"), 1) << serial;
    EXPECT_EQ(count_names(release, serial, ".end"), 1) << serial;
  }
}

TEST(RetentionEndToEnd, ArchivesOfAbsentArraysArePurgedAboveEighty) {
  SimulatedSite site("--arrays 1 --network 64");
  site.start_controllers();
  for (int day = 1; day <= 85; ++day) {
    char name[64];
    std::snprintf(name, sizeof name, "program/rawdata/RIZAvazuve_999_2025%02d%02d000000.zip",
                  (day - 1) / 28 + 1, (day - 1) % 28 + 1);
    fs::create_directories(site.path("program/rawdata"));
    std::ofstream(site.path(name)) << "zip";
  }
  EXPECT_EQ(site.program->run().exit_status, 0);
  auto rawdata = names_in(site.path("program/rawdata"));
  EXPECT_EQ(count_names(rawdata, "_999_", ".zip"), 82);  // one per pass, three passes
  EXPECT_EQ(count_names(rawdata, "_999_20250101", ".zip"), 0);
  EXPECT_EQ(count_names(rawdata, "_412341_", ".zip"), 1);
  EXPECT_EQ(count_lines(site.program->log_lines(), "削除処理を3回実行した"), 1);
}

}  // namespace

namespace {

// Runs one pass over the site's single array, which must end with 0 and log the summary of a
// collection whose dump ended as dump_result says.
void expect_one_collection(SimulatedSite& site, const std::string& dump_result) {
  site.start_controllers();
  EXPECT_EQ(site.program->run().exit_status, 0);
  // The summary of the steps: those on the controller, then the dump's among the optional ones.
  auto lines = site.program->log_lines();
  auto summary = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind(
               " INFO : [openv check ] configinfo収集:取得成功 / 構成レポート収集:取得成功 / ",
               0) == 0;
  });
  ASSERT_NE(summary, lines.end());
  EXPECT_NE((*summary + " /").find(" / DUMP収集:" + dump_result + " /"), std::string::npos)
      << *summary;
}

TEST(DumpEndToEnd, DumpTravelsInTheArchive) {
  SimulatedSite site("--arrays 1 --network 65 --dump on");
  expect_one_collection(site, "取得成功");
  auto rawdata = names_in(site.path("program/rawdata"));
  auto zip = std::find_if(rawdata.begin(), rawdata.end(), [](const std::string& name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".zip";
  });
  ASSERT_NE(zip, rawdata.end());
  auto contents = zip_contents(site.path("program/rawdata/" + *zip));
  auto dump = std::find_if(contents.begin(), contents.end(), [](const std::string& name) {
    return name.rfind("dump_412341_", 0) == 0 && name.size() > 9 &&
           name.substr(name.size() - 9) == "/hdcp.tgz";
  });
  EXPECT_NE(dump, contents.end());
}

// The discovery's and the dump's command lines quote %SVP_HOME%, so a blank in it does no harm.
TEST(DumpEndToEnd, ManagementSoftwareInAFolderWithABlank) {
  SimulatedSite site("--arrays 1 --network 68 --dump on --svp-folder 'svp home'");
  expect_one_collection(site, "取得成功");
}

// A batch file that finishes its work in a helper, which outlives it in a session of its own and
// holds its output open: the batch file has ended when it has, the helper is neither waited for
// nor ended, and its dump is found at a later attempt.
TEST(DumpEndToEnd, ADumpThatALeftoverHelperFinishesIsFound) {
  SimulatedSite site("--arrays 1 --network 78 --dump on --dump-batch later");
  auto started = std::chrono::steady_clock::now();
  expect_one_collection(site, "取得成功");
  // The helpers linger 25 seconds: a pass that waited for one would take longer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(count_lines(site.program->log_lines(), " WARN : [storage ope ] DUMP取得失敗"), 1);
}

TEST(DumpEndToEnd, MissingBatchFileStillPublishesTheArchive) {
  SimulatedSite site("--arrays 1 --network 66 --dump on --dump-batch missing");
  expect_one_collection(site, "未取得");
  EXPECT_EQ(names_in(site.path("program/release")).size(), 2u);
}

}  // namespace

namespace {

// A pass that was to collect arrays and published none has failed: the scheduler sees -1 and the
// log says why; one that published some of them succeeded.
TEST(CollectionEndToEnd, APassThatPublishesNothingEndsWithMinusOne) {
  SimulatedSite site("--arrays 2 --network 86");
  std::map<std::string, std::string> refusing;
  for (const char* address : {"127.86.1.1", "127.86.1.2", "127.86.2.1", "127.86.2.2"}) {
    refusing[address] = "--refuse-login";
  }
  site.start_controllers({}, refusing);
  EXPECT_EQ(site.program->run().exit_status, 255);
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines, "監視対象の装置2台のうち0台"), 1);
  EXPECT_EQ(count_lines(lines,
                        "ERROR: [openv check ] 監視対象の装置のログを1台も収集できなかった"
                        "ため、異常終了とする。"),
            1);

  site.controllers.clear();
  refusing.erase("127.86.2.1");
  site.start_controllers({}, refusing);
  site.program->write("ZIVO_WATCH_EXEC_for_k.log", "");
  EXPECT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  EXPECT_EQ(count_lines(site.program->log_lines(), "監視対象の装置2台のうち1台"), 1);
}

}  // namespace
