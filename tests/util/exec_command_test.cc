#include "util/exec_command.h"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "log/log.h"
#include "support/unit_test.h"

namespace {

class ExecCommandTest : public UnitTest {};

TEST_F(ExecCommandTest, AppendsOutputAndGivesExitStatus) {
  fake.script("where /r C:\\ raidinf.exe", "C:\\a\\raidinf.exe\nC:\\b\\raidinf.exe\n", 0);
  std::string output = "kept:";
  int return_code = 99;
  EXPECT_TRUE(exec_command("where /r C:\\ raidinf.exe", output, return_code));
  EXPECT_EQ(output, "kept:C:\\a\\raidinf.exe\nC:\\b\\raidinf.exe\n");
  EXPECT_EQ(return_code, 0);
}

// An output cut at the bound would pass for the whole one: the command fails with an ERROR that
// names only its program.
TEST_F(ExecCommandTest, OutputBeyondTheBoundFailsTheCommand) {
  std::string line(1023, 'x');
  std::string huge;
  for (size_t i = 0; i <= kMaxCommandOutput / 1024; ++i) {
    huge += line + "\n";
  }
  fake.script("\"C:\\x y\\raidinf\" -login u p", huge, 0);
  std::string output;
  int return_code = 0;
  EXPECT_TRUE(exec_command("\"C:\\x y\\raidinf\" -login u p", output, return_code));
  EXPECT_EQ(return_code, kOutputOverBound);
  EXPECT_GE(output.size(), kMaxCommandOutput);
  EXPECT_LT(output.size(), kMaxCommandOutput + 256);
  EXPECT_TRUE(logged(text(" ERROR: [openv check ] コマンドの出力が上限(", kMaxCommandOutput,
                          "バイト)を超えたため、失敗とする。(C:\\x y\\raidinf)")));
}

// A command's standard error goes to the log at DEBUG beside its return code, unless its line
// holds an account; an overrun of the time limit is an ERROR naming only the program.
TEST_F(ExecCommandTest, ErrorOutputAndOverrunAreLogged) {
  fake.script("raidinf -list", "", 3);
  fake.script_error_output("raidinf -list", "no server");
  fake.script("raidinf -login u secret", "", 3);
  fake.script_error_output("raidinf -login u secret", "bad secret");
  fake.script("7za.exe a x.zip ./w/* > nul", "", kCommandTimedOut);
  std::string output;
  int return_code = 0;
  exec_command("raidinf -list", output, return_code);
  exec_command("raidinf -login u secret", output, return_code, false);
  EXPECT_EQ(run_command("7za.exe a x.zip ./w/* > nul"), kCommandTimedOut);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " DEBUG: [openv check ] stdErr(raidinf, ret:3):no server",
                             " ERROR: [openv check ] コマンドが制限時間(3600秒)内に"
                             "終わらなかったため、終了させた。(7za.exe)",
                         }));
}

TEST_F(ExecCommandTest, InterpreterThatCannotStartGivesFalseAndMinusOne) {
  fake.script_not_started("dir/b x");
  std::string output = "unchanged";
  int return_code = 0;
  EXPECT_FALSE(exec_command("dir/b x", output, return_code));
  EXPECT_EQ(output, "unchanged");
  EXPECT_EQ(return_code, -1);
}

TEST(ExecCommandResultText, ShowsStartedAndExitStatus) {
  EXPECT_EQ(exec_result_text(true, 1), " RET:EXERET/1:1");
  EXPECT_EQ(exec_result_text(false, -1), " RET:EXERET/0:-1");
}

// Messages name the tool a line starts, not the cmd commands that prepare it; quotes and escapes
// hold the separators they enclose.
TEST(ProgramName, NamesTheToolALineStarts) {
  const std::pair<const char*, const char*> cases[] = {
      {"7za.exe a x.zip ./w/* > nul", "7za.exe"},
      {"\"C:\\x y\\raidinf\" get reportinfo", "C:\\x y\\raidinf"},
      {"cd /d \"C:\\a & b\" & echo | Dump_MoreRapid.bat \"x\"", "Dump_MoreRapid.bat"},
      {"cd /d C:\\a ^& echo x", "cd"},
      {"rd /s /q \"x\" > nul", "rd"},
      {"dir/b /a:d-h-s \"x\"", "dir/b"},
      {"where /r \"a|b\" x", "where"},
  };
  for (const auto& [line, program] : cases) {
    EXPECT_EQ(program_name(line), program) << line;
  }
}

// Through the real command interpreter stand-in: what a command prints arrives whole.
class ExecCommandThroughWincmd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string wincmd = WINCMD_BINARY;
    std::string path = wincmd.substr(0, wincmd.rfind('/')) + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
  }

  std::string output;
  int return_code = -2;
};

TEST_F(ExecCommandThroughWincmd, LongLinesArriveWholeAndCrLfAsLf) {
  std::string line(300, 'x');
  ASSERT_TRUE(exec_command("echo " + line + " & echo second", output, return_code));
  EXPECT_EQ(output, line + " \nsecond\n");  // cmd's echo keeps the blank before "&"
  EXPECT_EQ(return_code, 0);
}

// cmd /c would take the first and the last quote off this line; the platform's extra pair of
// quotes keeps it whole.
TEST_F(ExecCommandThroughWincmd, AQuotedProgramPathWithBracketsRuns) {
  char pattern[] = "/tmp/zivo_exec_XXXXXX";
  std::string folder = std::string(mkdtemp(pattern)) + "/Program Files (x86)";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/tool.bat") << "#!/bin/sh\necho \"tool:$1\"\n";
  std::filesystem::permissions(folder + "/tool.bat", std::filesystem::perms::owner_all);
  ASSERT_TRUE(exec_command("\"" + folder + "/tool\" \"a b\"", output, return_code));
  EXPECT_EQ(output, "tool:a b\n");
  EXPECT_EQ(return_code, 0);
  std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}

TEST_F(ExecCommandThroughWincmd, NothingPrintedAndFailureStatus) {
  ASSERT_TRUE(exec_command("set ZIVO_NO_SUCH_VARIABLE_PREFIX", output, return_code));
  EXPECT_EQ(output, "");
  EXPECT_EQ(return_code, 1);
}

// A command that never ends is ended at its time limit with all it started, and counts as failed;
// what it wrote to its standard error is kept. Both ways of running a command keep the limit.
TEST_F(ExecCommandThroughWincmd, ACommandThatNeverEndsIsEndedAtItsLimit) {
  setenv("ZIVO_COMMAND_TIME_LIMIT_MS", "1000", 1);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(exec_command("echo begun & sleep.exe 47 | sleep.exe 48", output, return_code));
  EXPECT_EQ(return_code, kCommandTimedOut);
  EXPECT_EQ(output, "begun \n");
  EXPECT_EQ(run_command("sleep.exe 49"), kCommandTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  unsetenv("ZIVO_COMMAND_TIME_LIMIT_MS");
  EXPECT_NE(std::system("pgrep -f 'sleep 4[789]' > /dev/null"), 0) << "a process was left";
  std::string error_output;
  int status = 0;
  EXPECT_EQ(platform().run_system("ls.exe /zivo-nonexistent", 10000, error_output, status), 0);
  EXPECT_EQ(status, 2);
  EXPECT_NE(error_output.find("zivo-nonexistent"), std::string::npos);
}

// A command has ended when its interpreter has: a helper that it leaves running, in a session of
// its own and holding the output open, is neither waited for nor ended.
TEST_F(ExecCommandThroughWincmd, ALeftoverHelperIsNeitherWaitedForNorEnded) {
  char pattern[] = "/tmp/zivo_exec_XXXXXX";
  std::string folder = mkdtemp(pattern);
  std::ofstream(folder + "/batch.bat") << "#!/bin/sh\necho before\n"
                                       << "setsid sleep 27 &\n"
                                       << "echo after\n";
  std::filesystem::permissions(folder + "/batch.bat", std::filesystem::perms::owner_all);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(exec_command("\"" + folder + "/batch\"", output, return_code));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(output, "before\nafter\n");
  EXPECT_EQ(return_code, 0);
  EXPECT_EQ(std::system("pkill -f 'sleep 2[7]'"), 0) << "the helper was ended";
  std::filesystem::remove_all(folder);
}

}  // namespace
