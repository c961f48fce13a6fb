/*
 * Checks find_property_files against the fake shell, which answers scripted command lines. The
 * pass reads SVP_HOME through set, then searches the cnf folders for env.properties and
 * mappsetportset.properties with where /r. With collection on, it copies both files into tmp_env
 * with CR LF line ends. A failed search is repeated up to four times with a 10000 ms pause after
 * each try. A value of SVP_HOME that the quoted command lines cannot carry stops the pass after
 * the set command.
 */
#include "discovery/property_files.h"

#include <algorithm>
#include <filesystem>

#include "support/unit_test.h"

namespace {

// These are the exact command lines the pass must issue; fake.script keys its replies by them.
const char* const kSetSvpHome = "set SVP_HOME";
const char* const kEnvSearch =
    "where /r \"%SVP_HOME%\\wk\\supervisor\\dkcman\\cnf\" env.properties";
const char* const kPortSearch =
    "where /r \"%SVP_HOME%\\wk\\supervisor\\mappiniset\\mpprt\\cnf\" "
    "mappsetportset.properties";
const char* const kEnvPath = "svp\\wk\\supervisor\\dkcman\\cnf\\env.properties";
const char* const kPortPath =
    "svp\\wk\\supervisor\\mappiniset\\mpprt\\cnf\\mappsetportset.properties";

class PropertyFilesTest : public UnitTest {
 protected:
  // The search lists a backup env.properties first, so only a pass that picks the cnf folder's own
  // path copies "host=here".
  void SetUp() override {
    UnitTest::SetUp();
    std::filesystem::create_directories("svp/wk/supervisor/dkcman/cnf/backup");
    std::filesystem::create_directories("svp/wk/supervisor/mappiniset/mpprt/cnf");
    std::filesystem::create_directory("tmp_env");
    write_file("svp/wk/supervisor/dkcman/cnf/env.properties", "host=here\n");
    write_file("svp/wk/supervisor/dkcman/cnf/backup/env.properties", "host=old\n");
    write_file("svp/wk/supervisor/mappiniset/mpprt/cnf/mappsetportset.properties", "port=1\n");
    fake.script(kSetSvpHome, "SVP_HOME=C:\\svp\n");
    fake.script(kEnvSearch,
                std::string("svp\\wk\\supervisor\\dkcman\\cnf\\backup\\env.properties\n") +
                    kEnvPath + "\n");
    fake.script(kPortSearch, std::string(kPortPath) + "\n");
  }
};

TEST_F(PropertyFilesTest, BothFilesAreFoundAndCopiedFromTheirCnfFolders) {
  EXPECT_TRUE(find_property_files(true));
  // The three commands run once each, in this order, with no pause between them.
  EXPECT_EQ(fake.commands, (std::vector<std::string>{kSetSvpHome, kEnvSearch, kPortSearch}));
  EXPECT_EQ(read_file("tmp_env/env.properties"), "host=here\r\n");
  EXPECT_EQ(read_file("tmp_env/mappsetportset.properties"), "port=1\r\n");
  EXPECT_TRUE(fake.pauses.empty());
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] env.propertiesの検索成功 RET:EXERET/1:0"));
  EXPECT_EQ(log_lines().back(),
            " DEBUG: [storage ope ] ポート番号環境ファイル(mappsetportset.properties)の検索完了");
}

// SVP_HOME not set, or not seen: the cause names the variable and what the task needs.
TEST_F(PropertyFilesTest, MissingManagementSoftware) {
  const std::string cause =
      " ERROR: [storage ope ] "
      "原因:環境変数SVP_HOMEが設定されていない。(管理ソフトウェアのフォルダをシステム"
      "環境変数として設定すること: setx /M SVP_HOME "
      "\"<フォルダ>\"。SYSTEMで動くタスクはユーザーの環境"
      "変数を読まない)";
  // set exiting with status 1 gives exactly these three log lines and no search.
  fake.script(kSetSvpHome, "", 1);
  EXPECT_FALSE(find_property_files(true));
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " DEBUG: [storage ope ] CMD：set SVP_HOME",
                             " ERROR: [storage ope ] 環境変数の出力失敗 RET:EXERET/1:1", cause}));
  clear_log();
  // Output without an SVP_HOME= line is treated as an unset variable. fake.commands keeps the set
  // command from both calls.
  fake.script(kSetSvpHome, "SVP_HOM=1\n", 0);
  EXPECT_FALSE(find_property_files(true));
  EXPECT_EQ(log_lines().end()[-2], " ERROR: [storage ope ] StorageConsoleが存在しません");
  EXPECT_EQ(log_lines().back(), cause);
  EXPECT_EQ(fake.commands, (std::vector<std::string>{kSetSvpHome, kSetSvpHome}));
}

TEST_F(PropertyFilesTest, SearchRetriesTenSecondsApart) {
  // script_then queues a second answer, so the port search fails once and then succeeds after one
  // pause.
  fake.script(kPortSearch, "", 1);
  fake.script_then(kPortSearch, std::string(kPortPath) + "\n", 0);
  EXPECT_TRUE(find_property_files(true));
  EXPECT_EQ(fake.pauses, std::vector<unsigned>{10000});
  EXPECT_TRUE(
      logged(" WARN : [storage ope ] mappsetportset.propertiesの検索失敗[retry count: 1 ]  "
             "RET:EXERET/1:1"));
}

TEST_F(PropertyFilesTest, SearchThatNeverSucceedsFailsAfterFourAttempts) {
  // There are four searches and four pauses, because a pause follows the last failure too.
  fake.script(kEnvSearch, "", 1);
  EXPECT_FALSE(find_property_files(true));
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_EQ(std::count(fake.commands.begin(), fake.commands.end(), kEnvSearch), 4);
  EXPECT_EQ(log_lines().back(),
            " ERROR: [storage ope ] StorageConsoleの環境定義ファイルは存在しない ");
}

// A search that succeeds without naming the file (another file of the name, or nothing at all)
// found nothing: its attempts and pauses run as for a failed search, and nothing is copied.
TEST_F(PropertyFilesTest, ASearchThatNamesNoSuchFileFoundNothing) {
  // Both outputs exit 0 but name no file in the cnf folder. The WARN shows return code 0 followed
  // by a note.
  for (const char* output : {"svp\\wk\\supervisor\\dkcman\\cnf\\backup\\env.properties\n", ""}) {
    clear_log();
    fake.pauses.clear();
    fake.script(kEnvSearch, output);
    EXPECT_FALSE(find_property_files(true));
    EXPECT_FALSE(fake.pauses.empty());
    EXPECT_TRUE(
        logged(" WARN : [storage ope ] env.propertiesの検索失敗[retry count: 1 ] "
               " RET:EXERET/1:0 該当なし"));
    EXPECT_EQ(log_lines().back(),
              " ERROR: [storage ope ] StorageConsoleの環境定義ファイルは存在しない ");
    EXPECT_FALSE(exists("tmp_env/env.properties"));
  }
}

TEST_F(PropertyFilesTest, CollectionOffSearchesButCopiesNothing) {
  // With false the three commands still run, but nothing is copied and no copy is logged.
  EXPECT_TRUE(find_property_files(false));
  EXPECT_EQ(fake.commands.size(), 3u);
  EXPECT_FALSE(exists("tmp_env/env.properties"));
  for (const std::string& line : log_lines()) {
    EXPECT_EQ(line.find("コピー"), std::string::npos) << line;
  }
  EXPECT_TRUE(
      logged(" DEBUG: [storage ope ] StorageConsole環境ファイル(env.properties)の検索完了"));
}

// %SVP_HOME% is expanded inside the quotes of the discovery's command lines: a value that would
// end them or expand further is not used.
TEST_F(PropertyFilesTest, AnSvpHomeThatQuotingCannotCarryIsNotUsed) {
  // A value with a quote or a percent sign stops the pass right after the set command, so no
  // search runs.
  for (const char* value : {"C:\\svp\" & echo pwned & \"", "C:\\100%\\svp"}) {
    fake.script(kSetSvpHome, std::string("SVP_HOME=") + value + "\n");
    fake.commands.clear();
    EXPECT_FALSE(find_property_files(true)) << value;
    EXPECT_EQ(fake.commands, std::vector<std::string>{kSetSvpHome}) << value;
    EXPECT_TRUE(
        logged(" ERROR: [storage ope ] 環境変数SVP_HOMEに使えない文字(\" % 制御文字)"
               "が含まれているため、使用しない"));
  }
}

}  // namespace
