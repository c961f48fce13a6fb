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

int count_lines(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(part) != std::string::npos;
  }));
}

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
  EXPECT_EQ(site.program->run().exit_status, 0);
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines, "_configinfo.txtへの書き込みに失敗した。(rdstate: good()=0"), 2);
  EXPECT_EQ(count_lines(lines, "configinfo収集:取得成功"), 0);
  EXPECT_EQ(count_lines(lines, " ERROR: [storage ope ] Textからのコマンド取得失敗"), 2);
  EXPECT_TRUE(folder_is_empty(site.path("program/release")));
  EXPECT_TRUE(folder_is_empty(site.path("program/rawdata")));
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
