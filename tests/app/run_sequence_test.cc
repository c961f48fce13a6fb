/*
 * Tests run_sequence from its arguments to its return code. The run helper passes the options as
 * argc and argv and captures stdout into console. log_config_for_k.ini sets the log level, a lock
 * file keeps concurrent passes out, and folder preparation comes before device discovery. Each
 * failed run returns -1 and ends with the event-log entry line followed by the end line with
 * rc:-1. Runs that are rejected early create no folders and run no commands.
 */
#include "app/run_sequence.h"

#include <algorithm>
#include <filesystem>

#include "log/log.h"
#include "support/unit_test.h"

namespace {

class RunSequenceTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    // Without a config file the run logs at INFO, so its DEBUG lines stay out of the log.
    log_output_level = INFO;
  }

  // argc counts only the given options, since the vector holds no program name.
  int run(std::vector<const char*> arguments) {
    testing::internal::CaptureStdout();
    int result = run_sequence(static_cast<int>(arguments.size()), arguments.data());
    console = testing::internal::GetCapturedStdout();
    return result;
  }

  // The last n lines of the log.
  std::vector<std::string> last_lines(size_t n) const {
    auto lines = log_lines();
    // std::min keeps the start inside the log when it holds fewer than n lines.
    return std::vector<std::string>(lines.end() - std::min(n, lines.size()), lines.end());
  }

  std::string console;
};

// A failed run's last lines: which entry went to the event log, then the end line.
const std::string kFailedEntry =
    " INFO : [openv check ] イベントログに書き込んだ。(Error、イベントID:1002)";
const std::string kFailedEnd =
    " INFO : [openv check ] Zedrinストレージ ログ収集モジュールの処理終了(rc:-1)";

TEST_F(RunSequenceTest, VersionOptionPrintsTheBannerAfterTheStartLines) {
  // level=debug produces the first line, level 2 in the scale it quotes.
  write_file("log_config_for_k.ini", "level=debug");
  EXPECT_EQ(run({"-V"}), 0);
  // The banner is the first stdout line, and exactly one more line follows it.
  EXPECT_EQ(console.substr(0, console.find('\n') + 1), "Velmora command tool  Version 1.01\n");
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 2);
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                " DEBUG: [openv check ] 実行ログ設定ファイルからログの出力レベルは、2だった。"
                "(1:TRACE、2:DEBUG、3:INFO、4:WARN、5:ERROR)",
                " INFO : [openv check ] Zedrinストレージ ログ収集モジュールが起動した。",
                " INFO : [openv check ] 本ツールのバージョン情報を表示させた。"
                "(コマンドプロンプトで-Vオプションを付与して実行)",
            }));
  // -V ends the run before any folder is made.
  EXPECT_FALSE(exists("rawdata"));
}

TEST_F(RunSequenceTest, OtherOptionsAreRejected) {
  // A single wrong option is echoed in the message. Two or more are reported as too many, whatever
  // they are.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"-v"}, "不正オプションを指定して本ツールを実行した。[入力値：-v]"},
      {{"-V", "-V"}, "不正オプションを指定して本ツールを実行した。[オプションを２個以上指定]"},
      {{"a", "b", "c"}, "不正オプションを指定して本ツールを実行した。[オプションを２個以上指定]"},
  };
  for (const auto& [arguments, message] : cases) {
    EXPECT_EQ(run(arguments), -1);
    EXPECT_EQ(last_lines(3),
              (std::vector<std::string>{std::string(" ERROR: [openv check ] ") + message,
                                        kFailedEntry, kFailedEnd}));
    EXPECT_EQ(console, "");
  }
  EXPECT_FALSE(exists("rawdata"));
}

TEST_F(RunSequenceTest, APassThatCannotTakeTheLockTouchesNothing) {
  // A lock held by another pass and a lock file that cannot be created (errno 13) get different
  // messages. Neither makes a folder or runs a command.
  const std::pair<int, std::string> cases[] = {
      {kLockHeldElsewhere,
       " ERROR: [openv check ] 別の収集処理が実行中のため、本ツールを終了する。"
       "(ロックファイル:zivo_watch.lock)"},
      {13,
       " ERROR: [openv check ] ロックファイル(zivo_watch.lock)を作成できないため、"
       "本ツールを終了する。[errno:13]"},
  };
  for (const auto& [answer, message] : cases) {
    fake.failing_locks["zivo_watch.lock"] = answer;
    EXPECT_EQ(run({}), -1);
    EXPECT_EQ(last_lines(3), (std::vector<std::string>{message, kFailedEntry, kFailedEnd}));
    EXPECT_FALSE(exists("rawdata"));
    EXPECT_TRUE(fake.commands.empty());
  }
}

TEST_F(RunSequenceTest, LevelAboveDebugHidesTheLevelLine) {
  // At warn, the level line, the start line and the INFO end lines are all hidden, leaving only
  // the ERROR.
  write_file("log_config_for_k.ini", "level=warn");
  EXPECT_EQ(run({"-x"}), -1);
  EXPECT_EQ(log_lines(),
            std::vector<std::string>{" ERROR: [openv check ] "
                                     "不正オプションを指定して本ツールを実行した。[入力値：-x]"});
}

TEST_F(RunSequenceTest, StartUpPreparesTheFoldersAndAFailedDiscoveryEndsTheRun) {
  write_file("log_config_for_k.ini", "level=debug");
  // A set SVP_HOME answering 1 fails discovery. rawdata and release stay, and both scratch folders
  // are removed through rd.
  fake.script("set SVP_HOME", "", 1);
  EXPECT_EQ(run({}), -1);
  EXPECT_TRUE(std::filesystem::is_directory("rawdata"));
  EXPECT_TRUE(std::filesystem::is_directory("release"));
  EXPECT_FALSE(exists("tmp_env"));  // made, then removed with the failed discovery
  // SETX comes first because ZIVO_STORAGE_PATH is absent from the environment.
  EXPECT_EQ(fake.commands,
            (std::vector<std::string>{"SETX /M ZIVO_STORAGE_PATH \"C:\\tool\\release\" > nul",
                                      "set SVP_HOME", "rd /s /q tmp", "rd /s /q tmp_env"}));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] tmp_envフォルダの作成に成功した。"));
  EXPECT_EQ(last_lines(9), (std::vector<std::string>{
                               " ERROR: [storage ope ] 環境変数の出力失敗 RET:EXERET/1:1",
                               " ERROR: [storage ope ] 原因:環境変数SVP_HOMEが設定されていない。"
                               "(管理ソフトウェアのフォルダをシステム環境変数として設定すること: "
                               "setx /M SVP_HOME \"<フォルダ>\"。SYSTEMで動くタスクはユーザーの環境"
                               "変数を読まない)",
                               " ERROR: [openv check ] 装置情報の取得に失敗した。",
                               " DEBUG: [openv check ] tmpフォルダは存在するため、削除する",
                               " DEBUG: [openv check ] tmpフォルダの削除完了",
                               " DEBUG: [openv check ] tmp_envフォルダは存在するため、削除する",
                               " DEBUG: [openv check ] tmp_envフォルダの削除完了",
                               kFailedEntry,
                               kFailedEnd,
                           }));
}

TEST_F(RunSequenceTest, FailedListingOfRawdataStopsTheRun) {
  // The rawdata listing fails with errno 13, and tmp is never made, so this listing precedes
  // scratch-folder creation.
  fake.failing_listings["rawdata/*.zip"] = 13;
  EXPECT_EQ(run({}), -1);
  EXPECT_EQ(last_lines(3), (std::vector<std::string>{" ERROR: [openv check ] [rawdataフォルダ] "
                                                     "get_filename_in_directory()が異常終了した",
                                                     kFailedEntry, kFailedEnd}));
  EXPECT_FALSE(exists("tmp"));
}

TEST_F(RunSequenceTest, ScratchFoldersThatCannotBeMadeStopTheRun) {
  // tmp_env cannot be made, so the run stops with the work-folder error.
  fake.failing_folders.insert("tmp_env");
  EXPECT_EQ(run({}), -1);
  EXPECT_EQ(last_lines(3),
            (std::vector<std::string>{" ERROR: [openv check ] 作業用フォルダの作成不可",
                                      kFailedEntry, kFailedEnd}));
}

}  // namespace
