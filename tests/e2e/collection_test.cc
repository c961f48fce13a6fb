// Whole collection passes of the real program on a simulated site with its controllers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/simulated_site.h"

namespace {

int count_lines(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(part) != std::string::npos;
  }));
}

TEST(CollectionEndToEnd, EveryArrayIsVisitedOnItsControllers) {
  SimulatedSite site("--arrays 2 --network 62");
  site.start_controllers();
  ProgramRun run = site.program->run();
  EXPECT_EQ(run.exit_status, 0);
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines, "取得したシリアル番号：412341"), 2);  // both controllers of array 1
  EXPECT_EQ(count_lines(lines, "取得したシリアル番号：412342"), 2);
  EXPECT_EQ(count_lines(lines, "K-series.txtの作成に成功した。"), 4);
  EXPECT_EQ(count_lines(lines, "Textからのコマンド取得成功"), 4);
  // Six commands of RM_command.txt and the two volumes of the pool on each controller.
  EXPECT_EQ(count_lines(lines, "書き込み成功"), 4 * 8);
  EXPECT_EQ(count_lines(lines, "[rawdata] フォルダ削除成功"), 4);
  EXPECT_EQ(count_lines(lines, "]の全CTLで情報取得が失敗"), 2);
  EXPECT_TRUE(std::filesystem::is_empty(site.path("program/rawdata")));
  EXPECT_FALSE(std::filesystem::exists(site.path("program/local_data.txt")));
}

}  // namespace
