/*
 * Tests the start-up folder and variable helpers. make_output_folders checks rawdata and then
 * release, and retries a failed creation. register_storage_path compares ZIVO_STORAGE_PATH with
 * the release folder beside the module and runs set or SETX as needed. delete_scratch_folders and
 * create_scratch_folders handle tmp and tmp_env. Each test sets up the `fake` fields (failing
 * folders, module path, environment, scripted command answers), then checks the result, the
 * commands run and the log lines.
 */
#include "app/program_folders.h"

#include <filesystem>

#include "support/unit_test.h"

namespace {

class OutputFoldersTest : public UnitTest {};

TEST_F(OutputFoldersTest, MissingFoldersAreCreated) {
  // rawdata exists beforehand, so the log reports it as already made and only release is created.
  // The missing release is reported with the failed check's ret and errno 2 before its creation.
  std::filesystem::create_directory("rawdata");
  EXPECT_TRUE(make_output_folders());
  EXPECT_TRUE(std::filesystem::is_directory("release"));
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " TRACE: [openv check ] rawdataフォルダの存在を確認する。",
                             " DEBUG: [openv check ] 既にrawdataフォルダが作成されていた。",
                             " TRACE: [openv check ] releaseフォルダの存在を確認する。",
                             " DEBUG: [openv check ] releaseフォルダが無かった。(ret:-1)[errno:2]",
                             " DEBUG: [openv check ] releaseフォルダの作成に成功した。",
                         }));
}

// Plain files named rawdata and release satisfy the check, so neither is reported as missing.
TEST_F(OutputFoldersTest, AFileOfThatNameCountsAsTheFolder) {
  write_file("rawdata", "");
  write_file("release", "");
  EXPECT_TRUE(make_output_folders());
  EXPECT_TRUE(logged(" DEBUG: [openv check ] 既にreleaseフォルダが作成されていた。"));
}

TEST_F(OutputFoldersTest, ThreeFailedAttemptsStopTheRun) {
  // Every creation of rawdata fails with errno 13. The six lines are the check, the not-found
  // line, retries 1 to 3 and the final ERROR.
  fake.failing_folders.insert("rawdata");
  EXPECT_FALSE(make_output_folders());
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2],
            " WARN : [openv check ] rawdataフォルダの作成に失敗した。(リトライ回数:1)(ret:-1) "
            "[errno:13]");
  EXPECT_EQ(lines[4],
            " WARN : [openv check ] rawdataフォルダの作成に失敗した。(リトライ回数:3)(ret:-1) "
            "[errno:13]");
  EXPECT_EQ(lines[5], " ERROR: [openv check ] rawdataフォルダの作成不可");
  // Once rawdata cannot be made, release is never attempted.
  EXPECT_FALSE(exists("release"));
}

class StoragePathTest : public UnitTest {};

TEST_F(StoragePathTest, AbsentVariableIsRegisteredFromTheProgramsFolder) {
  // Each module path maps to one SETX command. The program's name is cut at the last separator and
  // replaced by release.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\tool\\zivo_watch.exe", "SETX /M ZIVO_STORAGE_PATH \"C:\\tool\\release\" > nul"},
      {"D:\\zivo_watch.exe", "SETX /M ZIVO_STORAGE_PATH \"D:\\release\" > nul"},
      // A trail byte 0x5C inside a folder name is not a separator.
      {"C:\\\x95\\\\zivo_watch.exe", "SETX /M ZIVO_STORAGE_PATH \"C:\\\x95\\\\release\" > nul"},
  };
  for (const auto& [module_path, command] : cases) {
    fake.module_path = module_path;
    // Clearing between cases leaves only this case's commands to compare. With no variable in the
    // environment, no set command runs first.
    fake.commands.clear();
    EXPECT_TRUE(register_storage_path());
    EXPECT_EQ(fake.commands, std::vector<std::string>{command});
  }
  // The scripted answer 0 makes the success line, which quotes the command in parentheses.
  fake.script(cases[0].second, "", 0);
  fake.module_path = cases[0].first;
  register_storage_path();
  EXPECT_TRUE(
      logged(std::string(" DEBUG: [openv check ] setxコマンド実行成功(") + cases[0].second + ")"));
}

TEST_F(StoragePathTest, FailuresOfTheRegistration) {
  // A failing module-path lookup logs its error code and fails before any command runs.
  fake.module_error = 122;
  EXPECT_FALSE(register_storage_path());
  EXPECT_TRUE(logged(" ERROR: [openv check ] GetModuleFileNameがエラーした。(122)"));

  fake.module_error = 0;
  // With SETX answering 1, three lines follow. The first ERROR omits the command, the DEBUG line
  // repeats it, and the last line gives the exit status.
  fake.script("SETX /M ZIVO_STORAGE_PATH \"C:\\tool\\release\" > nul", "", 1);
  EXPECT_FALSE(register_storage_path());
  EXPECT_TRUE(logged(" ERROR: [openv check ] setxコマンド実行エラー [errno:0]"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] setxコマンド実行エラー(SETX /M ZIVO_STORAGE_PATH "
                     "\"C:\\tool\\release\" > nul) [errno:0]"));
  // SETX started and failed: its exit status, which "errno:0" cannot show.
  EXPECT_EQ(log_lines().back(), " DEBUG: [openv check ] setxコマンド実行エラー RET:EXERET/1:1");
}

TEST_F(StoragePathTest, RegisteredVariableRunsNothingMore) {
  fake.environment["ZIVO_STORAGE_PATH"] = "C:\\tool\\release";
  // set answers with the same value, so only set runs. Its output and ret are logged.
  fake.script("set ZIVO_STORAGE_PATH", "ZIVO_STORAGE_PATH=C:\\tool\\release\n", 0);
  EXPECT_TRUE(register_storage_path());
  EXPECT_EQ(fake.commands, std::vector<std::string>{"set ZIVO_STORAGE_PATH"});
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] "
             "set ZIVO_STORAGE_PATHの実行結果:ZIVO_STORAGE_PATH=C:\\tool\\release, ret:0"));
}

TEST_F(StoragePathTest, VariableKnownOnlyToTheProcessIsRegisteredWithItsValue) {
  fake.environment["ZIVO_STORAGE_PATH"] = "c:\\TOOL\\release";  // Windows ignores case
  // The set output names only ZIVO_STORAGE_PATHX, whose name merely starts with the variable's, so
  // the variable counts as unregistered. SETX then registers the process's value unchanged in
  // case, and this command has no "> nul".
  fake.script("set ZIVO_STORAGE_PATH", "ZIVO_STORAGE_PATHX=1\n", 0);
  EXPECT_TRUE(register_storage_path());
  EXPECT_EQ(fake.commands,
            (std::vector<std::string>{"set ZIVO_STORAGE_PATH",
                                      "SETX /M ZIVO_STORAGE_PATH \"c:\\TOOL\\release\""}));
}

// The same folder in another form is no stale value: it is confirmed, never registered again.
TEST_F(StoragePathTest, TheSameFolderInAnotherFormIsCurrent) {
  // long_paths lets the short form C:\TOOL~1\release resolve to the long one for the comparison.
  fake.long_paths["C:\\TOOL~1\\release"] = "C:\\tool\\release";
  fake.script("set ZIVO_STORAGE_PATH", "ZIVO_STORAGE_PATH=x\n", 0);
  // Trailing or doubled separators, other case, forward slashes and the short form all compare
  // equal to C:\tool\release. The "x" in the set output does not change that.
  for (const char* form : {"C:\\tool\\release\\", "c:\\TOOL\\RELEASE", "C:/tool/release/",
                           "C:\\tool\\release\\\\", "C:\\TOOL~1\\release"}) {
    fake.environment["ZIVO_STORAGE_PATH"] = form;
    fake.commands.clear();
    EXPECT_TRUE(register_storage_path()) << form;
    EXPECT_EQ(fake.commands, std::vector<std::string>{"set ZIVO_STORAGE_PATH"}) << form;
  }
}

// The program folder moved: the variable names another release and is registered anew, with a
// message of its own; when that fails the pass goes on, since the value was there.
TEST_F(StoragePathTest, AStaleVariableIsRegisteredAnew) {
  const std::string setx = "SETX /M ZIVO_STORAGE_PATH \"C:\\tool\\release\" > nul";
  // Another drive, a name that merely starts with release, and the parent folder all differ. Each
  // goes straight to SETX, with no set command.
  for (const char* stale : {"E:\\old\\release", "C:\\tool\\releases", "C:\\tool"}) {
    fake.environment["ZIVO_STORAGE_PATH"] = stale;
    fake.commands.clear();
    EXPECT_TRUE(register_storage_path()) << stale;
    EXPECT_EQ(fake.commands, std::vector<std::string>{setx}) << stale;
  }
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] 環境変数ZIVO_STORAGE_PATHが本ツールのreleaseフォルダと"
             "異なっていた(E:\\old\\release)。環境変数の設定処理を開始する。"));
  // A stale value gets its own message, not the one for an absent variable.
  EXPECT_FALSE(
      logged(" DEBUG: [openv check ] "
             "環境変数ZIVO_STORAGE_PATHがNULLだった。環境変数の設定処理を開始する。"));
  // SETX now fails, yet the pass still succeeds because a value was present, and the last line is
  // a WARN.
  fake.script(setx, "", 1);
  EXPECT_TRUE(register_storage_path());
  EXPECT_EQ(
      log_lines().back(),
      " WARN : [openv check ] 環境変数ZIVO_STORAGE_PATHを登録し直せなかったが、処理を続ける。");
}

TEST_F(StoragePathTest, FailedSetCommandFails) {
  fake.environment["ZIVO_STORAGE_PATH"] = "C:\\tool\\release";
  // set answering 1 fails the whole registration.
  fake.script("set ZIVO_STORAGE_PATH", "", 1);
  EXPECT_FALSE(register_storage_path());
  EXPECT_EQ(log_lines().back(), " ERROR: [openv check ] set ZIVO_STORAGE_PATHの実行コマンドエラー");
}

class ScratchFoldersTest : public UnitTest {};

TEST_F(ScratchFoldersTest, FailedDeletionOfTmpStillHandlesTmpEnv) {
  std::filesystem::create_directory("tmp");
  std::filesystem::create_directory("tmp_env");
  // rd of tmp answers 2. tmp_env is still deleted, but the overall result is false.
  fake.script("rd /s /q tmp", "", 2);
  EXPECT_FALSE(delete_scratch_folders());
  EXPECT_EQ(fake.commands, (std::vector<std::string>{"rd /s /q tmp", "rd /s /q tmp_env"}));
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " DEBUG: [openv check ] tmpフォルダは存在するため、削除する",
                             " ERROR: [openv check ] tmpフォルダの削除失敗",
                             " DEBUG: [openv check ] tmp_envフォルダは存在するため、削除する",
                             " DEBUG: [openv check ] tmp_envフォルダの削除完了",
                         }));
}

// rd may answer 0 and leave the folder (a file in it held open): only a folder that is gone
// counts as deleted.
TEST_F(ScratchFoldersTest, AFolderThatStaysIsNotDeletedWhateverRdSays) {
  std::filesystem::create_directory("tmp");
  // rd answers 0 while tmp stays, and only the folder's existence afterwards decides.
  fake.script("rd /s /q tmp", "", 0);
  EXPECT_FALSE(delete_scratch_folders());
  EXPECT_TRUE(logged(" ERROR: [openv check ] tmpフォルダの削除失敗"));
}

TEST_F(ScratchFoldersTest, AbsentFoldersNeedNoDeletion) {
  // With neither folder present, no rd runs and the result is true.
  EXPECT_TRUE(delete_scratch_folders());
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_TRUE(logged(" DEBUG: [openv check ] tmp_envフォルダは存在しない"));
}

TEST_F(ScratchFoldersTest, CreationStopsAtTheFirstFailure) {
  // tmp fails, so tmp_env is never attempted and a single ERROR is logged.
  fake.failing_folders.insert("tmp");
  EXPECT_FALSE(create_scratch_folders());
  EXPECT_FALSE(exists("tmp_env"));
  EXPECT_EQ(log_lines(),
            std::vector<std::string>{" ERROR: [openv check ] tmpフォルダの作成に失敗した。"});
  // Now tmp is made and tmp_env fails. The tmp made here is removed so the last call starts with
  // neither folder.
  fake.failing_folders = {"tmp_env"};
  EXPECT_FALSE(create_scratch_folders());
  EXPECT_EQ(log_lines().back(), " ERROR: [openv check ] tmp_envフォルダの作成に失敗した。");
  fake.failing_folders.clear();
  std::filesystem::remove("tmp");
  EXPECT_TRUE(create_scratch_folders());
  EXPECT_TRUE(std::filesystem::is_directory("tmp_env"));
}

}  // namespace
