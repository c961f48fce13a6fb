// Dump collection on the fake platform: the batch file and the search scripted, pauses on the
// virtual clock.
#include "dump/dump.h"

#include <algorithm>
#include <filesystem>

#include "support/unit_test.h"

namespace {

// The batch file's folder under %SVP_HOME%, holding the array folder 410001 that collect() sets.
const std::string kVendor = "%SVP_HOME%\\wk\\410001\\DKC200\\mp\\pc";
// The availability check; status 1 from it stops the collection before anything else runs.
const std::string kAvailable = "where /r \"" + kVendor + "\" Dump_MoreRapid.bat";
const std::string kDumpPath = "C:\\tool\\rawdata\\W\\dump_412341_20261212090307";
// Changes to the batch folder and runs Dump_MoreRapid.bat with the dump folder as its argument.
const std::string kDump =
    "cd /d \"" + kVendor + "\" & echo | Dump_MoreRapid.bat \"" + kDumpPath + "\"";
// The search for hdcp.tgz in the dump folder, whose result decides whether the dump succeeded.
const std::string kSearch = "where /r \"" + kDumpPath + "\" hdcp.tgz";

class DumpTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    std::filesystem::create_directories("rawdata/W");
    // The search finds the file at once unless a test scripts otherwise, so collection succeeds by
    // default.
    fake.script(kSearch, kDumpPath + "\\hdcp.tgz\n");
  }
  bool collect() {
    // 410001 must match the folder in kVendor and 412341 the serial in kDumpPath for the run
    // commands to equal kAvailable, kDump and kSearch.
    disk_array_list[0].folder_name = "410001";
    return collect_dump({environment, disk_array_list[0], nullptr, CheckedSerial::check("412341"),
                         "rawdata\\W", ""});
  }
  int count(const std::string& command) const {
    return static_cast<int>(std::count(fake.commands.begin(), fake.commands.end(), command));
  }
};

TEST_F(DumpTest, DumpFileFoundAfterTheFirstRun) {
  EXPECT_TRUE(collect());
  // Exactly the check, the dump and one search, in this order, with no pause since nothing is
  // retried.
  EXPECT_EQ(fake.commands, (std::vector<std::string>{kAvailable, kDump, kSearch}));
  EXPECT_TRUE(std::filesystem::is_directory("rawdata/W/dump_412341_20261212090307"));
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] "
             "GetModuleFileName()情報を元にインストールパス情報を取得(C:\\tool\\)"));
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] DUMP取得成功 RET:EXERET/1:0"));
  EXPECT_TRUE(fake.pauses.empty());
}

TEST_F(DumpTest, MissingBatchFile) {
  fake.script(kAvailable, "", 1);
  EXPECT_FALSE(collect());
  // Only the command and its failure are logged and no dump folder is made, so the check comes
  // before the folder is created.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " DEBUG: [openv check ] CMD:" + kAvailable,
                             " WARN : [openv check ] DUMP取得判定：不可 RET:EXERET/1:1",
                         }));
  EXPECT_FALSE(exists("rawdata/W/dump_412341_20261212090307"));
}

TEST_F(DumpTest, BatchFileFailingEveryTime) {
  fake.script(kDump, "", 1);
  EXPECT_FALSE(collect());
  // Four runs of the dump command, each followed by a pause, and the search never starts.
  EXPECT_EQ(count(kDump), 4);
  EXPECT_EQ(count(kSearch), 0);
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_TRUE(logged(" WARN : [storage ope ] DUMP取得コマンド失敗 RET:EXERET/1:1"));
  EXPECT_EQ(log_lines().back(), " ERROR: [storage ope ] DUMP取得コマンド不可");
}

TEST_F(DumpTest, DumpFileThatNeverAppears) {
  fake.script(kSearch, "", 1);
  EXPECT_FALSE(collect());
  EXPECT_EQ(count(kSearch), 4);
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_EQ(log_lines().back(), " ERROR: [storage ope ] DUMP取得コマンド不可");
}

TEST_F(DumpTest, DumpFileAppearingOnTheThirdAttempt) {
  // script_then queues later results for the same command: two failures then a hit, so two pauses.
  fake.script(kSearch, "", 1);
  fake.script_then(kSearch, "", 1);
  fake.script_then(kSearch, kDumpPath + "\\hdcp.tgz\n", 0);
  EXPECT_TRUE(collect());
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(2, 10000));
  EXPECT_FALSE(logged(" ERROR: [storage ope ] DUMP取得コマンド不可"));
}

TEST_F(DumpTest, DumpFolderThatCannotBeMade) {
  // Creating the folder fails with errno 13; the WARN reports three retries and the dump command
  // never runs.
  fake.failing_folders.insert("rawdata\\W\\dump_412341_20261212090307");
  EXPECT_FALSE(collect());
  EXPECT_TRUE(
      logged(" WARN : [openv check ] DUMP格納用ディレクトリの作成に失敗しました。(return:1)"
             "[errno:13[リトライ回数:3]"));
  EXPECT_EQ(log_lines().back(), " ERROR: [openv check ] ディレクトリの作成不可");
  EXPECT_EQ(count(kDump), 0);
}

}  // namespace
