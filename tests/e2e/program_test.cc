// The real program, started from its own folder as the scheduler starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/program_folder.h"

namespace {

TEST(ProgramTest, VersionBannerAndExitStatus) {
  ProgramFolder folder;
  ProgramRun run = folder.run({"-V"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output.substr(0, run.output.find('\n')), "Velmora command tool  Version 1.01");
  // No log_config_for_k.ini: its error and its cause, then the start and the version lines.
  EXPECT_EQ(folder.log_lines().size(), 4u);

  run = folder.run({"-v"});
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_EQ(run.output, "");
  run = folder.run({"-V", "x"});
  EXPECT_EQ(run.exit_status, 255);
  // Appended across the three runs; each rejected start ends with its event entry and its exit
  // code.
  EXPECT_EQ(folder.log_lines().size(), 16u);
}

// A folder with nothing but the ini files. The watch settings are there so that the start does not
// wait for them; without the management software the run ends at the discovery.
TEST(ProgramTest, StartInAnEmptyFolderPreparesItAndRegistersTheReleasePath) {
  ProgramFolder folder;
  folder.write("log_config_for_k.ini", "level=trace");
  folder.write("watch_for_k.ini", "start_collection=on\n");
  ProgramRun run = folder.run();
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path("rawdata")));
  EXPECT_TRUE(std::filesystem::is_directory(folder.path("release")));
  // The scratch folders were made, and removed again when the run stopped.
  EXPECT_FALSE(std::filesystem::exists(folder.path("tmp")));
  EXPECT_EQ(folder.read("machine.env"), "ZIVO_STORAGE_PATH=" + folder.root + "/release\n");

  std::string log = folder.read("ZIVO_WATCH_EXEC_for_k.log");
  EXPECT_NE(log.find(" INFO : [openv check ] Zedrin\x83X\x83g\x83\x8c\x81[\x83W"),
            std::string::npos)
      << "the log is written in code page 932";
  for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) {
    ASSERT_EQ(log[at - 1], '\r');
  }
  auto lines = folder.log_lines();
  EXPECT_NE(
      std::find(
          lines.begin(), lines.end(),
          " ERROR: [openv check ] \x91\x95\x92u\x8f\xee\x95\xf1\x82\xcc\x8e\xe6\x93\xbe\x82\xc9"
          "\x8e\xb8\x94s\x82\xb5\x82\xbd\x81"
          "B"),
      lines.end());
}

// A scheduled task that names no "Start in" starts the program elsewhere: it works in its own
// folder all the same, says so, and leaves nothing where it was started.
TEST(ProgramTest, StartedElsewhereItWorksInItsOwnFolder) {
  ProgramFolder folder;
  folder.write("log_config_for_k.ini", "level=debug");
  folder.write("watch_for_k.ini", "start_collection=on\n");
  folder.start_folder = folder.path("elsewhere");
  std::filesystem::create_directory(folder.start_folder);
  EXPECT_EQ(folder.run().exit_status, 255);
  EXPECT_TRUE(std::filesystem::is_empty(folder.start_folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder.path("rawdata")));
  auto lines = folder.log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      " DEBUG: [openv check ] 本ツールのフォルダを作業フォルダとした。(" +
                          folder.root + "/)"),
            lines.end());
  EXPECT_EQ(lines[0].rfind(" DEBUG:", 0), 0u) << "the log level file was found";
}

TEST(ProgramTest, RegisteredPathIsConfirmedWithoutSetx) {
  ProgramFolder folder;
  folder.write("watch_for_k.ini", "start_collection=on\n");
  folder.environment["ZIVO_STORAGE_PATH"] = folder.path("release");
  folder.run();
  EXPECT_FALSE(std::filesystem::exists(folder.path("machine.env")));
}

}  // namespace
