// Whole passes where something goes wrong on the way: nothing incomplete may be published, and
// nothing complete may be lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/simulated_site.h"

namespace fs = std::filesystem;

namespace {

bool folder_is_empty(const std::string& folder) {
  return fs::is_empty(folder);
}

// With a disk that fills up under the configinfo file, the write fails, the attempt fails on
// both controllers, and nothing of it is packed or published.
TEST(DataSafetyEndToEnd, AConfiginfoFileThatCannotBeWrittenIsNotPublished) {
  SimulatedSite site("--arrays 1 --network 69");
  std::ofstream(site.path("controllers/410001/port.txt")) << std::string(3 << 20, 'p') << "\n";
  site.start_controllers();
  site.program->file_size_limit = 1 << 20;
  EXPECT_EQ(site.program->run().exit_status, 255);  // nothing was published
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines, "_configinfo.txtへの書き込みに失敗した。(errno:27)"), 2);
  EXPECT_EQ(count_lines(lines, "configinfo収集:取得成功"), 0);
  EXPECT_EQ(count_lines(lines, " ERROR: [storage ope ] Textからのコマンド取得失敗"), 2);
  EXPECT_TRUE(folder_is_empty(site.path("program/release")));
  EXPECT_TRUE(folder_is_empty(site.path("program/rawdata")));
}

// An array that was only unreachable keeps all it had; the next pass that collects it leaves one
// generation (log_life_time=1) in rawdata and one archive in release, whatever earlier passes
// left behind, and a marker that cannot be deleted keeps its zip beside it.
TEST(DataSafetyEndToEnd, LeftoversAndAnUnreachableArray) {
  SimulatedSite site("--arrays 1 --network 71 --life 1");
  const std::string old = "RIZAvazuve_412341_20261101000000";
  fs::create_directories(site.path("program/rawdata/" + old));
  fs::create_directories(site.path("program/rawdata/RIZAvazuve_412341_20261201000000"));
  fs::create_directories(site.path("program/release"));
  std::ofstream(site.path("program/rawdata/" + old + ".zip")) << "zip";
  for (const char* name :
       {"RIZAvazuve_412341_20261102000000", "RIZAvazuve_412341_20261103000000"}) {
    std::ofstream(site.path("program/release/") + name + ".zip") << "zip";
    std::ofstream(site.path("program/release/") + name + ".end");
  }
  std::ofstream(site.path("program/release/RIZAvazuve_412341_20261104000000.zip")) << "zip";
  fs::create_directory(site.path("program/release/RIZAvazuve_412341_20261104000000.end"));

  // Both controllers down: nothing is deleted but the interrupted pass's work folder, and the
  // pass that published nothing ends with -1.
  EXPECT_EQ(site.program->run().exit_status, 255);
  EXPECT_EQ(names_in(site.path("program/rawdata")), (std::vector<std::string>{old, old + ".zip"}));
  EXPECT_EQ(names_in(site.path("program/release")).size(), 6u);
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines,
                        "中断された収集の作業フォルダ(zipファイル無し)を削除する:"
                        ".\\rawdata\\RIZAvazuve_412341_20261201000000"),
            1);
  EXPECT_EQ(count_lines(lines, " ERROR: [storage ope ] []の全CTLで情報取得が失敗"), 1);
  EXPECT_EQ(count_lines(lines, "収集結果:監視対象の装置1台のうち0台のログを収集した。"), 1);
  EXPECT_EQ(count_lines(lines, " WARN : [openv check ] ログを収集できなかった装置:410001"), 1);
  EXPECT_EQ(count_lines(lines, "無効シリアル番号のログ削除を実施しない"), 1);

  site.start_controllers();
  EXPECT_EQ(site.program->run().exit_status, 0);
  auto rawdata = names_in(site.path("program/rawdata"));
  ASSERT_EQ(rawdata.size(), 2u);
  EXPECT_NE(rawdata[0], old);
  std::string fresh = rawdata[0];
  // The generation whose marker could not be deleted keeps its zip; every other older one goes.
  EXPECT_EQ(names_in(site.path("program/release")),
            (std::vector<std::string>{"RIZAvazuve_412341_20261104000000.end",
                                      "RIZAvazuve_412341_20261104000000.zip", fresh + ".end",
                                      fresh + ".zip"}));
  EXPECT_EQ(count_lines(site.program->log_lines(),
                        "削除コマンドは成功したが削除されていない:"
                        ".\\release\\RIZAvazuve_412341_20261104000000.end"),
            1);
}

// A scheduler starts a pass while the last one still runs: the second one ends at once.
TEST(DataSafetyEndToEnd, OnePassAtATime) {
  SimulatedSite site("--arrays 1 --network 70");
  site.controllers.push_back(std::make_unique<SimulatedController>(
      "127.70.1.1", "--serial 412341 --slow-first 3000", site.path("controllers/410001")));
  ProgramRun first;
  std::thread running([&] { first = site.program->run(); });
  // The first pass holds the lock long before its controller answers.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ProgramRun second = site.program->run();
  running.join();
  EXPECT_EQ(second.exit_status, 255);
  EXPECT_EQ(first.exit_status, 0);
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines, " ERROR: [openv check ] 別の収集処理が実行中のため"), 1);
  EXPECT_EQ(count_lines(lines, "処理終了(rc:-1)"), 1);
  EXPECT_EQ(count_lines(lines, "configinfo収集:取得成功"), 1);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(site.path("program/release")), fs::directory_iterator()),
      2);
}

}  // namespace

namespace {

// The collection's zips of serial in folder, by name.
std::vector<std::string> zips_of(const std::string& folder, const std::string& serial) {
  std::vector<std::string> zips;
  for (const std::string& name : names_in(folder)) {
    if (name.rfind("RIZAvazuve_" + serial + "_", 0) == 0 && name.size() > 4 &&
        name.substr(name.size() - 4) == ".zip") {
      zips.push_back(name);
    }
  }
  return zips;
}

// Collection history of the first array only, over two passes of a site whose second array
// answers the first one's serial.
void expect_one_array_collected(SimulatedSite& site) {
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    site.program->write("ZIVO_WATCH_EXEC_for_k.log", "");
    EXPECT_EQ(site.program->run_in_a_new_second().exit_status, 0);
    auto lines = site.program->log_lines();
    EXPECT_EQ(count_lines(lines,
                          "ERROR: [storage ope ] シリアル番号412341は装置410001が既に答えた"
                          "ため、装置410002のログは収集しない"),
              1);
    EXPECT_EQ(count_lines(lines, "監視対象の装置2台のうち1台"), 1);
    EXPECT_EQ(count_lines(lines, "ログを収集できなかった装置:410002"), 1);
    std::vector<std::string> published = zips_of(site.path("program/release"), "412341");
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(fs::exists(site.path("program/release/") +
                           published[0].substr(0, published[0].size() - 4) + ".end"));
    EXPECT_EQ(zips_of(site.path("program/rawdata"), "412341").size(), static_cast<size_t>(pass));
  }
  for (const std::string& zip : zips_of(site.path("program/rawdata"), "412341")) {
    std::string listing = "7za l '" + site.path("program/rawdata/") + zip +
                          "' | grep -c _configinfo.txt | grep -qx 1";
    EXPECT_EQ(std::system(listing.c_str()), 0) << zip << " mixes collections";
  }
}

// Two arrays that answer one serial number, the second on both controllers or on CTL2 only: over
// two passes only the first array is collected, its published zip stays, and every zip holds one
// collection.
TEST(DataSafetyEndToEnd, TwoArraysAnsweringOneSerial) {
  const std::pair<const char*, const char*> second_array[] = {{"83", "--serial 412341"},
                                                              {"88", "--refuse-login"}};
  for (auto [network, ctl1] : second_array) {
    SCOPED_TRACE(ctl1);
    const std::string prefix = std::string("127.") + network + ".2.";
    SimulatedSite site(std::string("--arrays 2 --network ") + network);
    site.start_controllers({}, {{prefix + "1", ctl1}, {prefix + "2", "--serial 412341"}});
    expect_one_array_collected(site);
  }
}

// Archives stamped a year ahead (a clock set ahead and corrected) are no generations: with
// log_life_time=2 three passes leave the two newest real ones beside them.
TEST(DataSafetyEndToEnd, ArchivesStampedInTheFutureAreNoGenerations) {
  SimulatedSite site("--arrays 1 --network 84 --life 2");
  site.start_controllers();
  const std::string rawdata = site.path("program/rawdata/");
  const std::string ahead[] = {"RIZAvazuve_412341_20991231000000",
                               "RIZAvazuve_412341_20991231000001"};
  for (const std::string& name : ahead) {
    fs::create_directories(rawdata + name);
    std::ofstream(rawdata + name + "/note.txt") << "stale";
    std::ofstream(rawdata + name + ".zip") << "stale";
  }
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  }
  std::vector<std::string> zips = zips_of(rawdata, "412341");
  ASSERT_EQ(zips.size(), 4u);
  EXPECT_EQ(zips[2], ahead[0] + ".zip");
  EXPECT_EQ(zips[3], ahead[1] + ".zip");
  EXPECT_EQ(count_lines(site.program->log_lines(),
                        "WARN : [openv check ] 時刻が先の日時のアーカイブは世代として数えず、削除し"
                        "ない:rawdata\\" +
                            ahead[0] + ".zip"),
            3);  // once a pass
}

// A release folder on a file system too small for the zip: the copy fails, nothing of it stays
// in release, and the next pass with room publishes.
TEST(DataSafetyEndToEnd, ACopyThatDoesNotFitLeavesNothingInRelease) {
  SimulatedSite site("--arrays 1 --network 85");
  const std::string release = site.path("program/release");
  fs::create_directories(release);
  if (std::system(("mount -t tmpfs -o size=256k tmpfs '" + release + "' 2>/dev/null").c_str()) !=
      0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
  }
  struct Unmount {
    std::string folder;
    ~Unmount() { std::system(("umount '" + folder + "'").c_str()); }
  } unmount{release};
  site.start_controllers();
  // Random lines pack to a zip far larger than the room in release.
  std::string port = site.path("controllers/410001/port.txt");
  std::string saved;
  {
    std::ifstream in(port, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(std::system(("head -c 600000 /dev/urandom | base64 >> '" + port + "'").c_str()), 0);
  EXPECT_EQ(site.program->run_in_a_new_second().exit_status, 255);  // nothing was published
  EXPECT_TRUE(zips_of(release, "412341").empty());
  EXPECT_EQ(zips_of(site.path("program/rawdata"), "412341").size(), 1u);
  EXPECT_EQ(count_lines(site.program->log_lines(), "コピーに失敗したzipファイルを削除した"), 1);

  std::ofstream(port, std::ios::binary) << saved;
  EXPECT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  std::vector<std::string> published = zips_of(release, "412341");
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(fs::exists(release + "/" + published[0].substr(0, published[0].size() - 4) + ".end"));
}

}  // namespace
