// Whole passes where something goes wrong on the way: nothing incomplete may be published, and
// nothing complete may be lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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

}  // namespace
