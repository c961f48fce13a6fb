#include "util/exec_command.h"

#include <stdlib.h>

#include <cerrno>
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
  CommandResult result = exec_command(CommandLine("where /r C:\\ raidinf.exe"), output);
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(output, "kept:C:\\a\\raidinf.exe\nC:\\b\\raidinf.exe\n");
  EXPECT_EQ(result.exit_status, 0);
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
  CommandResult result = exec_command(CommandLine("\"C:\\x y\\raidinf\" -login u p"), output);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exit_status, kOutputOverBound);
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
  exec_command(CommandLine("raidinf -list"), output);
  exec_command(CommandLine("raidinf -login u secret"), output, false);
  EXPECT_EQ(run_command(CommandLine("7za.exe a x.zip ./w/* > nul")).exit_status, kCommandTimedOut);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " DEBUG: [openv check ] stdErr(raidinf, ret:3):no server",
                             " ERROR: [openv check ] コマンドが制限時間(3600秒)内に"
                             "終わらなかったため、終了させた。(7za.exe)",
                         }));
}

// An interpreter that cannot start, and a line that refused a value, run nothing; the first
// says why in the system's error code.
TEST_F(ExecCommandTest, WhatDidNotStartSaysWhy) {
  fake.script_not_started("dir/b x");
  std::string output = "unchanged";
  CommandResult result = exec_command(CommandLine("dir/b x"), output);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.exit_status, -1);
  EXPECT_EQ(result.system_error, ENOENT);
  EXPECT_EQ(output, "unchanged");
  EXPECT_EQ(run_command(CommandLine("dir/b x")).system_error, ENOENT);
  result = exec_command(CommandLine("dir/b ").argument("100%"), output);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.system_error, 0);
  EXPECT_EQ(fake.commands, (std::vector<std::string>{"dir/b x", "dir/b x"}));
  EXPECT_EQ(log_lines().size(), 1u);
}

TEST(ExecCommandResultText, ShowsStartedAndExitStatus) {
  EXPECT_EQ(exec_result_text({true, 1, 0}), " RET:EXERET/1:1");
  EXPECT_EQ(exec_result_text({false, -1, 2}), " RET:EXERET/0:-1");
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
};

TEST_F(ExecCommandThroughWincmd, LongLinesArriveWholeAndCrLfAsLf) {
  std::string line(300, 'x');
  ASSERT_TRUE(exec_command(CommandLine("echo " + line + " & echo second"), output).succeeded());
  EXPECT_EQ(output, line + " \nsecond\n");  // cmd's echo keeps the blank before "&"
}

// cmd /c would take the first and the last quote off this line; the platform's extra pair of
// quotes keeps it whole.
TEST_F(ExecCommandThroughWincmd, AQuotedProgramPathWithBracketsRuns) {
  char pattern[] = "/tmp/zivo_exec_XXXXXX";
  std::string folder = std::string(mkdtemp(pattern)) + "/Program Files (x86)";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/tool.bat") << "#!/bin/sh\necho \"tool:$1\"\n";
  std::filesystem::permissions(folder + "/tool.bat", std::filesystem::perms::owner_all);
  ASSERT_TRUE(exec_command(CommandLine("\"" + folder + "/tool\" \"a b\""), output).succeeded());
  EXPECT_EQ(output, "tool:a b\n");
  std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}

TEST_F(ExecCommandThroughWincmd, NothingPrintedAndFailureStatus) {
  CommandResult result = exec_command(CommandLine("set ZIVO_NO_SUCH_VARIABLE_PREFIX"), output);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(output, "");
  EXPECT_EQ(result.exit_status, 1);
}

// A command that never ends is ended at its time limit with all it started, and counts as failed;
// what it wrote to its standard error is kept. Both ways of running a command keep the limit.
TEST_F(ExecCommandThroughWincmd, ACommandThatNeverEndsIsEndedAtItsLimit) {
  setenv("ZIVO_COMMAND_TIME_LIMIT_MS", "1000", 1);
  auto started = std::chrono::steady_clock::now();
  CommandResult result =
      exec_command(CommandLine("echo begun & sleep.exe 47 | sleep.exe 48"), output);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exit_status, kCommandTimedOut);
  EXPECT_EQ(output, "begun \n");
  EXPECT_EQ(run_command(CommandLine("sleep.exe 49")).exit_status, kCommandTimedOut);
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
  ASSERT_TRUE(exec_command(CommandLine("\"" + folder + "/batch\""), output).succeeded());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(output, "before\nafter\n");
  EXPECT_EQ(std::system("pkill -f 'sleep 2[7]'"), 0) << "the helper was ended";
  std::filesystem::remove_all(folder);
}

}  // namespace
