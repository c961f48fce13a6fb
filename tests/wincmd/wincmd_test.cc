// wincmd, the command interpreter stand-in, run for real as the program runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "support/program_folder.h"

namespace {

// 9009 & 0xff = 49, since 9009 = 35 * 256 + 49, and only the low 8 bits reach a POSIX exit status.
constexpr int kNotRecognizedStatus = 9009 & 0xff;  // as a POSIX exit status

class WincmdTest : public ::testing::Test {
 protected:
  // A stand-in program: prints its arguments and ends with status 3.
  void make_program(const std::string& name) {
    // The parent folders are created first, so names with folders such as "drive_c/Program Files
    // (x86)/tool.exe" can be written; mode 0755 lets wincmd run the script.
    std::filesystem::create_directories(std::filesystem::path(folder.path(name)).parent_path());
    // $0 shows the path by which wincmd found the program, and exit 3 tells the program's own
    // status apart from the 0, 1 and 49 that come from wincmd.
    folder.write(name, "#!/bin/sh\necho \"ran $0 with:$*\"\nexit 3\n");
    chmod(folder.path(name).c_str(), 0755);
  }

  ProgramFolder folder;
};

// The differential test under Wine (tests/windows) holds these to cmd.exe; here are the cases that
// Wine's cmd answers otherwise than Windows' (the message of a bare echo, percent expansion
// before carets) and the errorlevels that the system relies on.
TEST_F(WincmdTest, EchoVariablesAndSeparators) {
  folder.environment["ZIVO_TEST_A"] = "alpha";
  struct Case {
    const char* line;
    const char* output;
    int status;
  };
  // "%ZIVO_UNDEFINED%" stays as written. On a command line, unlike in a batch file, %% stays two
  // percent signs, and the variable after it is left unexpanded as well. echo keeps the errorlevel
  // it found, so a not-recognized command earlier in the line still sets the exit status. rd on a
  // missing folder prints nothing to standard output and gives 2.
  const Case cases[] = {
      {"echo %ZIVO_TEST_A%", "alpha\r\n", 0},
      {"echo %ZIVO_UNDEFINED%%ZIVO_TEST_A%", "%ZIVO_UNDEFINED%alpha\r\n", 0},
      {"echo 5%% of %ZIVO_TEST_A%", "5%% of %ZIVO_TEST_A%\r\n", 0},
      {"echo ^%ZIVO_TEST_A^%", "%ZIVO_TEST_A%\r\n", 0},
      {"echo", "ECHO is on.\r\n", 0},
      {"echo one & echo two", "one \r\ntwo\r\n", 0},
      {"echo \"a & b\"", "\"a & b\"\r\n", 0},
      {"echo hidden > nul & echo shown", "shown\r\n", 0},
      {"nosuchcommand & echo after", "after\r\n", kNotRecognizedStatus},
      {"echo before & nosuchcommand", "before \r\n", kNotRecognizedStatus},
      {"nosuchcommand || echo failed && echo too", "failed \r\ntoo\r\n", kNotRecognizedStatus},
      {"rd /s /q nothing", "", 2},
  };
  for (const Case& c : cases) {
    ProgramRun run = folder.run_wincmd(c.line);
    EXPECT_EQ(run.output, c.output) << c.line;
    EXPECT_EQ(run.exit_status, c.status) << c.line;
  }
}

TEST_F(WincmdTest, SetListsVariablesByPrefix) {
  folder.environment["ZIVO_TEST_B"] = "2";
  folder.environment["ZIVO_TEST_A"] = "1";
  // The prefix is matched whatever its case. B was set before A, yet A is listed first.
  ProgramRun run = folder.run_wincmd("set zivo_test_");
  EXPECT_EQ(run.output, "ZIVO_TEST_A=1\r\nZIVO_TEST_B=2\r\n");
  EXPECT_EQ(run.exit_status, 0);
  run = folder.run_wincmd("set ZIVO_NOT_THERE");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exit_status, 1);
}

TEST_F(WincmdTest, RdRemovesAFolderTree) {
  std::filesystem::create_directories(folder.path("tmp/a/b"));
  folder.write("tmp/a/b/f.txt", "x");
  EXPECT_EQ(folder.run_wincmd("rd /s /q tmp").exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path("tmp")));
  // A second rd finds no tree and must fail.
  EXPECT_NE(folder.run_wincmd("rd /s /q tmp").exit_status, 0);
  std::filesystem::create_directories(folder.path("rawdata/R_1_2"));
  // A quoted backslash path reaches the subfolder, and "> nul" drops rd's output.
  EXPECT_EQ(folder.run_wincmd("rd /s /q \"rawdata\\R_1_2\" > nul").exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path("rawdata/R_1_2")));
}

TEST_F(WincmdTest, SetxRecordsTheMachineWideValue) {
  ProgramRun run = folder.run_wincmd("SETX /M ZIVO_STORAGE_PATH \"C:\\x y\\release\" > nul");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(folder.run_wincmd("SETX /M OTHER 1").exit_status, 0);
  EXPECT_EQ(folder.run_wincmd("SETX /M ZIVO_STORAGE_PATH \"D:\\release\"").exit_status, 0);
  // Each SETX /M adds one NAME=value line to machine.env, and a second value for a name replaces
  // the first.
  EXPECT_EQ(folder.read("machine.env"), "OTHER=1\nZIVO_STORAGE_PATH=D:\\release\n");
  folder.environment.erase("WINCMD_MACHINE_ENV");
  // Once WINCMD_MACHINE_ENV is gone from the environment, SETX fails with 1, with or without /M.
  EXPECT_EQ(folder.run_wincmd("SETX /M A 1").exit_status, 1);
  EXPECT_EQ(folder.run_wincmd("SETX A 1").exit_status, 1);
}

TEST_F(WincmdTest, ProgramsByPathOrNameWithArgumentsAsPaths) {
  make_program("tool.bat");
  make_program("drive_c/Program Files (x86)/raidinf/raidinf.exe");
  folder.environment["WINCMD_DRIVE_C"] = folder.path("drive_c");
  struct Case {
    const char* line;
    std::string output;
  };
  // "tool" finds ./tool.bat in the current folder, and a\b reaches the script as a/b. "c d"
  // arrives unquoted, and $* shows its blank. The line wrapped in an outer pair of quotes loses
  // that pair and runs the quoted path through the drive mapping.
  const Case cases[] = {
      {"tool a\\b \"c d\"", "ran ./tool.bat with:a/b c d\r\n"},
      {"tool.bat x", "ran ./tool.bat with:x\r\n"},
      {"\"\"C:\\Program Files (x86)\\raidinf\\raidinf.exe\" get reportinfo\"",
       "ran " + folder.path("drive_c") +
           "/Program Files (x86)/raidinf/raidinf.exe with:get "
           "reportinfo\r\n"},
      {"tool C:\\dump", "ran ./tool.bat with:" + folder.path("drive_c") + "/dump\r\n"},
  };
  for (const Case& c : cases) {
    ProgramRun run = folder.run_wincmd(c.line);
    // The stand-in is a shell script: its echo ends lines with LF alone.
    std::string expected = c.output.substr(0, c.output.size() - 2) + "\n";
    EXPECT_EQ(run.output, expected) << c.line;
    EXPECT_EQ(run.exit_status, 3) << c.line;
  }
}

// As cmd.exe /c: a line that starts with a quote loses it and its last quote, unless the line is
// one quoted program name with a blank in it. The program therefore hands every line over in one
// more pair of quotes.
TEST_F(WincmdTest, TheQuoteRuleOfTheCSwitch) {
  make_program("drive_c/Program Files (x86)/tool.exe");
  make_program("drive_c/Program Files/tool.exe");
  folder.environment["WINCMD_DRIVE_C"] = folder.path("drive_c");
  struct Case {
    const char* line;
    int status;
  };
  const Case cases[] = {
      {"\"C:\\Program Files (x86)\\tool.exe\" -a", kNotRecognizedStatus},
      {"\"\"C:\\Program Files (x86)\\tool.exe\" -a\"", 3},
      {"\"C:\\Program Files\\tool.exe\" -a", 3},
      {"\"C:\\Program Files\\tool.exe\" -a & echo x", 3},
      {"\"C:\\Program Files\\tool.exe\" \"-a\"", kNotRecognizedStatus},
      {"\"echo\" x", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folder.run_wincmd(c.line).exit_status, c.status) << c.line;
  }
}

TEST_F(WincmdTest, RedirectionsAndConditionalCommands) {
  make_program("tool.exe");
  struct Case {
    const char* line;
    const char* output;
    int status;
  };
  // "a > x b" writes "a  b " because the blanks around the redirection stay. "one>>x&" has no
  // blank before ">>", so none is written. The tool exits 3, so && skips "echo no", || runs "echo
  // yes", and 3 stays the status. A ")" outside a group is printed. Carets escape outside quotes
  // and stay as written inside them.
  const Case cases[] = {
      {"echo a > x b & find \"a\" < x", "a  b \r\n", 0},
      {"echo one>>x& echo two>>x& find \"o\" < x", "one\r\ntwo\r\n", 0},
      {"tool.exe x 2>&1 | find \"ran\"", "ran ./tool.exe with:x\r\n", 0},
      {"tool.exe && echo no || echo yes", "ran ./tool.exe with:\nyes\r\n", 3},
      {"(echo a) & echo a) & @echo b", "a\r\na) \r\nb\r\n", 0},
      {"echo ^& ^| ^^ \"^&\"", "& | ^ \"^&\"\r\n", 0},
  };
  for (const Case& c : cases) {
    // Each case starts without x, so ">>" appends to an empty file and "< x" reads only this
    // case's output.
    std::filesystem::remove(folder.path("x"));
    ProgramRun run = folder.run_wincmd(c.line);
    EXPECT_EQ(run.output, c.output) << c.line;
    EXPECT_EQ(run.exit_status, c.status) << c.line;
  }
}

TEST_F(WincmdTest, WindowsProgramNamesFallBackToTheLinuxProgram) {
  // With PATH on the system folders only, true.exe and false.exe are found as true and false, with
  // their 0 and 1.
  folder.environment["PATH"] = "/usr/bin:/bin";
  ProgramRun run = folder.run_wincmd("true.exe");
  EXPECT_EQ(run.exit_status, 0);
  run = folder.run_wincmd("false.exe");
  EXPECT_EQ(run.exit_status, 1);
}

// cmd looks in the current folder before PATH, so a where.bat there comes before System32's
// where.exe; cmd's own commands cannot be shadowed so.
TEST_F(WincmdTest, AProgramInTheCurrentFolderComesBeforeAWindowsProgramButNotBeforeCmd) {
  make_program("where.bat");
  make_program("echo.bat");
  ProgramRun run = folder.run_wincmd("where /r C:\\ x.txt");
  EXPECT_EQ(run.output, "ran ./where.bat with:/r C:/ x.txt\n");
  EXPECT_EQ(run.exit_status, 3);
  run = folder.run_wincmd("echo hello");
  EXPECT_EQ(run.output, "hello\r\n");
  EXPECT_EQ(run.exit_status, 0);
}

TEST_F(WincmdTest, UnknownCommandsFail) {
  // An unknown name and a path to a missing program both give 49 and print nothing to standard
  // output.
  for (const char* line : {"frobnicate", "C:\\nowhere\\x.exe"}) {
    ProgramRun run = folder.run_wincmd(line);
    EXPECT_EQ(run.exit_status, kNotRecognizedStatus) << line;
    EXPECT_EQ(run.output, "") << line;
  }
  // A bare "set" exits with 1 here.
  EXPECT_EQ(folder.run_wincmd("set").exit_status, 1);
}

}  // namespace

namespace {

class WincmdSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* drive : {"c", "d"}) {
      std::filesystem::create_directories(folder.path(std::string("drive_") + drive));
      // drive[0] - 32 makes a capital from the lower-case letter, e.g. 'c' (99) becomes 'C' (67),
      // so WINCMD_DRIVE_C and WINCMD_DRIVE_D map onto drive_c and drive_d.
      folder.environment[std::string("WINCMD_DRIVE_") + static_cast<char>(drive[0] - 32)] =
          folder.path(std::string("drive_") + drive);
    }
  }
  void touch(const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(folder.path(name)).parent_path());
    folder.write(name, "");
  }

  ProgramFolder folder;
};

TEST_F(WincmdSearchTest, DirListsNamesInNameOrder) {
  touch("svp/wk/b/x");
  touch("svp/wk/A/x");
  touch("svp/wk/supervisor/x");
  ProgramRun run = folder.run_wincmd("dir/b " + folder.path("svp") + "\\wk");
  // Only the names are listed, in name order with A before b.
  EXPECT_EQ(run.output, "A\r\nb\r\nsupervisor\r\n");
  EXPECT_EQ(run.exit_status, 0);
  std::filesystem::create_directories(folder.path("empty"));
  // An empty folder and a missing one both exit 1.
  EXPECT_EQ(folder.run_wincmd("dir/b empty").exit_status, 1);
  EXPECT_EQ(folder.run_wincmd("dir/b missing").exit_status, 1);
}

TEST_F(WincmdSearchTest, WhereSearchesRecursivelyAndShowsPathsToFeedBack) {
  touch("drive_c/Program Files (x86)/raidinf/raidinf.exe");
  touch("svp/cnf/backup/env.properties");
  touch("svp/cnf/env.properties");
  ProgramRun run = folder.run_wincmd("where /r \"C:\\Program Files (x86)\" RAIDINF.EXE");
  EXPECT_EQ(run.output, "C:\\Program Files (x86)\\raidinf\\raidinf.exe\r\n");
  EXPECT_EQ(run.exit_status, 0);

  std::string root = folder.root;
  std::replace(root.begin(), root.end(), '/', '\\');
  run = folder.run_wincmd("where /r " + folder.path("svp") + "\\cnf env.properties");
  // Outside any drive, the host path is shown with backslashes. The folder's own env.properties
  // comes before the one in backup.
  EXPECT_EQ(run.output, root + "\\svp\\cnf\\env.properties\r\n" + root +
                            "\\svp\\cnf\\backup\\env.properties\r\n");

  run = folder.run_wincmd("where /r " + folder.path("svp") + " nothing.txt");
  EXPECT_EQ(run.output, "");
  // No match and a missing root both exit 1.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(folder.run_wincmd("where /r " + folder.path("missing") + " x").exit_status, 1);
}

TEST_F(WincmdSearchTest, VolumeScanFindsTheToolOnEveryDrive) {
  touch("drive_c/Program Files (x86)/raidinf/raidinf.exe");
  touch("drive_d/tools/raidinf/raidinf.exe");
  // tokens=3-10 puts the third word of each diskpart volume line in %I, e.g. "C" from "Volume 0 C
  // NTFS", so one where runs for each drive.
  ProgramRun run = folder.run_wincmd(
      "for /F \"tokens=3-10\" %I in ('echo list volume ^| diskpart ^| find \"NTFS\"') do (where "
      "/R %I:\\ raidinf.exe)");
  std::string prompt = folder.root;
  std::replace(prompt.begin(), prompt.end(), '/', '\\');
  // As echo is on, each loop body is shown first, after an empty line, behind a prompt made of the
  // current folder in backslashes and ">".
  EXPECT_EQ(run.output, "\r\n" + prompt + ">(where /R C:\\ raidinf.exe)\r\n" +
                            "C:\\Program Files (x86)\\raidinf\\raidinf.exe\r\n" + "\r\n" + prompt +
                            ">(where /R D:\\ raidinf.exe)\r\n" +
                            "D:\\tools\\raidinf\\raidinf.exe\r\n");
}

TEST_F(WincmdSearchTest, PipesDiskpartAndFind) {
  ProgramRun run = folder.run_wincmd("echo list volume | diskpart | find \"NTFS\"");
  EXPECT_EQ(run.output,
            "  Volume 0     C                NTFS   Partition    100 GB  Healthy\r\n"
            "  Volume 1     D                NTFS   Partition    100 GB  Healthy\r\n");
  EXPECT_EQ(run.exit_status, 0);
  // find exits 1 when no line matches.
  EXPECT_EQ(folder.run_wincmd("echo abc | find \"x\"").exit_status, 1);
}

}  // namespace

namespace {

TEST(WincmdFilesTest, CopyIntoAFolderAndDel) {
  ProgramFolder folder;
  std::filesystem::create_directories(folder.path("rawdata"));
  std::filesystem::create_directories(folder.path("release"));
  folder.write("rawdata/R_1_2.zip", "zip bytes");
  ProgramRun run = folder.run_wincmd("copy rawdata\\R_1_2.zip release\\");
  // A copy into a folder prints the count of files copied, padded as shown.
  EXPECT_EQ(run.output, "        1 file(s) copied.\r\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(folder.read("release/R_1_2.zip"), "zip bytes");
  run = folder.run_wincmd("copy rawdata\\missing.zip release\\ > nul");
  EXPECT_EQ(run.exit_status, 1);

  // Onto an existing file, copy asks first, unless /Y is given.
  folder.write("rawdata/R_1_2.zip", "new bytes");
  // "echo n|" answers copy's overwrite question with no, so the file keeps its old bytes and 0
  // files are counted.
  run = folder.run_wincmd("echo n| copy rawdata\\R_1_2.zip release\\");
  EXPECT_EQ(run.output,
            "Overwrite release\\R_1_2.zip? (Yes/No/All): \r\n        0 file(s) copied.\r\n");
  EXPECT_EQ(folder.read("release/R_1_2.zip"), "zip bytes");
  run = folder.run_wincmd("copy /Y rawdata\\R_1_2.zip release\\ > nul");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(folder.read("release/R_1_2.zip"), "new bytes");

  // The quoted path with a leading ".\" names the same file as the one written under rawdata/.
  EXPECT_EQ(folder.run_wincmd("del \".\\rawdata\\R_1_2.zip\" > nul").exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path("rawdata/R_1_2.zip")));
  EXPECT_EQ(folder.run_wincmd("del rawdata\\R_1_2.zip").exit_status, 0);  // as cmd: reported only
}

}  // namespace
