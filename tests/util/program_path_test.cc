// The program's folder: where its files are addressed from, and paths compared as Windows does.
#include "util/program_path.h"

#include "support/unit_test.h"

namespace {

class ProgramPathTest : public UnitTest {};

TEST_F(ProgramPathTest, FoldersCompareAsWindowsComparesThem) {
  fake.long_paths["C:\\PROGRA~1\\tool"] = "C:\\Program Files\\tool";
  const std::pair<const char*, bool> cases[] = {
      {"C:\\Program Files\\tool", true},   {"c:\\PROGRAM FILES\\TOOL\\", true},
      {"C:/Program Files/tool//", true},   {"C:\\PROGRA~1\\tool", true},
      {"C:\\Program Files\\tools", false}, {"D:\\Program Files\\tool", false},
      {"C:\\Program Files", false},
  };
  for (const auto& [path, same] : cases) {
    EXPECT_EQ(same_folder(path, "C:\\Program Files\\tool\\"), same) << path;
  }
  // A trail byte 0x5C ends no folder name, and a trail byte in A to Z is no capital.
  EXPECT_FALSE(same_folder("C:\\\x95\\", "C:\\\x95"));
  EXPECT_FALSE(same_folder("C:\\\x83\x41", "C:\\\x83\x61"));
}

// A scheduled task without "Start in" starts the program in System32.
TEST_F(ProgramPathTest, TheProgramEntersItsOwnFolder) {
  fake.module_path = "C:\\tool\\zivo_watch.exe";
  fake.folder_now = "C:\\Windows\\System32";
  EXPECT_EQ(enter_program_folder(), std::optional<std::string>("C:\\tool\\"));
  EXPECT_EQ(fake.folder_now, "C:\\tool\\");
  fake.folder_now = "c:\\TOOL";
  EXPECT_EQ(enter_program_folder(), std::nullopt);
  EXPECT_EQ(fake.folder_now, "c:\\TOOL");
}

}  // namespace
