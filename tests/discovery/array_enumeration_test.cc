/*
 * Checks enumerate_arrays on a real folder tree under svp/wk, with the fake shell scripted to
 * answer the folder listing and the status-file path search. Each array folder holds
 * svp_send/status.properties and svp_send/cnf/GumIPaddress.properties. The pass fills
 * disk_array_list slots by listing position and copies a monitored array's address file into
 * tmp/<name> with CR LF line ends. It removes the scratch folder of an unmonitored array and
 * gathers folders it could not use in unusable. SetUp resets only the list, so a test that runs
 * the pass twice resets the rest itself.
 */
#include "discovery/array_enumeration.h"

#include <algorithm>
#include <filesystem>

#include "archive/archive.h"
#include "discovery/environment.h"
#include "support/unit_test.h"

namespace {

// This is the exact listing command the pass must issue; fake answers are keyed by it.
const char* const kList = "dir/b /a:d-h-s \"%SVP_HOME%\\wk\"";

class ArrayEnumerationTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    disk_array_list = DiskArrayList();
    // supervisor ends every scripted listing and is never taken as an array.
    std::filesystem::create_directories("svp/wk/supervisor");
    std::filesystem::create_directory("tmp");
  }

  // Lays out array folders with these statuses and scripts the listing and the path search.
  void make_arrays(const std::vector<std::pair<std::string, std::string>>& arrays) {
    std::string listing;
    for (const auto& [name, status] : arrays) {
      std::string folder = "svp/wk/" + name + "/svp_send";
      std::filesystem::create_directories(folder + "/cnf");
      write_file(folder + "/status.properties",
                 "com.storage.sanproject.process.status=" + status + "\n");
      write_file(folder + "/cnf/GumIPaddress.properties", "addresses of " + name + "\n");
      listing += name + "\n";
    }
    listing += "supervisor\n";
    fake.script(kList, listing);
    script_path_search(arrays.size() > 8 ? arrays[7].first : arrays.back().first);
  }

  // The search answers with a relative backslash path to the status file, and the wk folder is
  // derived from it, as the folder_path DEBUG line shows.
  void script_path_search(const std::string& last) {
    fake.script("where /r \"%SVP_HOME%\\wk\\" + last + "\\svp_send\" status.properties",
                "svp\\wk\\" + last + "\\svp_send\\status.properties\n");
  }

  // Counts the log lines that contain part anywhere.
  int count_logged(const std::string& part) const {
    auto lines = log_lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
  }
};

TEST_F(ArrayEnumerationTest, MonitoredArraysTakeTheirSlotsAndOthersLeaveGaps) {
  // Ready and NotReady both count as monitored and take list numbers 1 and 3, their positions.
  // Stopped leaves the middle slot at 0, and its tmp folder is removed by the last command run.
  make_arrays({{"410001", "Ready"}, {"410002", "Stopped"}, {"410003", "NotReady"}});
  ASSERT_TRUE(enumerate_arrays(disk_array_list, unusable));
  EXPECT_EQ(disk_array_list[0].list_number, 1);
  EXPECT_EQ(disk_array_list[0].folder_name, "410001");
  EXPECT_EQ(disk_array_list[1].list_number, 0);
  EXPECT_EQ(disk_array_list[2].list_number, 3);
  EXPECT_EQ(disk_array_list[2].folder_name, "410003");
  EXPECT_EQ(read_file("tmp/410003/GumIPaddress.properties"), "addresses of 410003\r\n");
  EXPECT_FALSE(exists("tmp/410002/GumIPaddress.properties"));
  EXPECT_EQ(fake.commands.back(), "rd /s /q \"tmp\\410002\"");
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] folder_path : svp\\wk\\"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] 確認フォルダ : 410002  /装置状態 : Stopped"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] 410002フォルダを削除"));
  EXPECT_EQ(log_lines().back(), " DEBUG: [storage ope ] すべての装置確認完了");
}

// A folder name goes into command lines: one that quoting cannot carry is no array's.
TEST_F(ArrayEnumerationTest, FolderNamesThatQuotingCannotCarryAreSkipped) {
  make_arrays({{"410001", "Ready"}});
  // The first two names are refused and take no slot, so 410001, third in the listing, lands in
  // slot 0.
  fake.script(kList, "x\"&echo pwned&\"\n50%off\n410001\nsupervisor\n");
  ASSERT_TRUE(enumerate_arrays(disk_array_list, unusable));
  EXPECT_EQ(disk_array_list[0].folder_name, "410001");
  EXPECT_EQ(disk_array_list[1].list_number, 0);
  EXPECT_TRUE(
      logged(" WARN : [storage ope ] 使えない文字を含むフォルダ名のため装置として扱わない:50%off"));
}

TEST_F(ArrayEnumerationTest, OnlyTheFirstEightFoldersAreExamined) {
  std::vector<std::pair<std::string, std::string>> arrays;
  for (int i = 0; i < 10; ++i) {
    arrays.emplace_back("41000" + std::to_string(i), "Ready");
  }
  make_arrays(arrays);
  ASSERT_TRUE(enumerate_arrays(disk_array_list, unusable));
  // All ten folders are Ready, but only eight are logged as taken and 410008 is never copied.
  EXPECT_EQ(count_logged("取得したフォルダ : "), 8);
  EXPECT_EQ(disk_array_list[7].folder_name, "410007");
  EXPECT_FALSE(exists("tmp/410008"));
}

TEST_F(ArrayEnumerationTest, NoArrayFolders) {
  fake.script(kList, "supervisor\nsupervisor_old\n");
  EXPECT_FALSE(enumerate_arrays(disk_array_list, unusable));
  // end()[-2] is the second-to-last line; the last line names the cause.
  EXPECT_EQ(log_lines().end()[-2], " ERROR: [storage ope ] 確認できる装置が存在しない");
  // With SVP_HOME set, the cause names the wk folder under that value.
  fake.environment["SVP_HOME"] = "D:\\svp";
  clear_log();
  EXPECT_FALSE(enumerate_arrays(disk_array_list, unusable));
  EXPECT_EQ(
      log_lines().back(),
      " ERROR: [storage ope ] 原因:D:\\svp\\wkに装置のフォルダがない。(管理ソフトウェアが装置を"
      "監視しているか、SVP_HOMEがそのフォルダか確かめること)");
  // A listing that exits with status 1 fails the pass and puts its return code in the ERROR.
  fake.script(kList, "", 1);
  EXPECT_FALSE(enumerate_arrays(disk_array_list, unusable));
  EXPECT_EQ(log_lines().back(),
            " ERROR: [storage ope ] 装置の識別番号フォルダの確認失敗 RET:EXERET/1:1");
}

TEST_F(ArrayEnumerationTest, NoMonitoredArrayAtAll) {
  make_arrays({{"410001", "Stopped"}, {"410002", "Error"}});
  EXPECT_FALSE(enumerate_arrays(disk_array_list, unusable));
  // Both unmonitored folders are removed, yet neither removal is logged as a command line.
  EXPECT_EQ(count_logged("rd /s /q"), 0);  // no "CMD：" line is written for the removals
  EXPECT_EQ(std::count_if(fake.commands.begin(), fake.commands.end(),
                          [](const std::string& c) { return c.rfind("rd /s /q", 0) == 0; }),
            2);
  EXPECT_EQ(log_lines().back(), " ERROR: [storage ope ] 監視状態にある装置が存在しない");
}

// A folder whose status cannot be read costs that folder only: its messages stay, the others are
// taken, and the folder is kept for the end of the pass to name. The wk folder is found through
// another array when the last one has no status file.
TEST_F(ArrayEnumerationTest, AFolderWhoseStatusCannotBeReadIsSkipped) {
  make_arrays({{"410001", "Ready"}, {"410002", "Ready"}});
  // Rewrites 410001's status file without the status key, so its status cannot be read.
  write_file("svp/wk/410001/svp_send/status.properties", "com.storage.sanproject.other=1\n");
  ASSERT_TRUE(enumerate_arrays(disk_array_list, unusable));
  EXPECT_EQ(disk_array_list[0].list_number, 0);
  EXPECT_EQ(disk_array_list[1].folder_name, "410002");
  EXPECT_EQ(unusable, std::vector<std::string>{"410001"});
  EXPECT_TRUE(
      logged(" ERROR: [storage ope ] "
             "装置状態定義ファイル(status.properties)の情報が取得できないため終了"));

  // A second layout in the same test needs the scratch folder, the list and unusable reset by
  // hand.
  std::filesystem::remove_all("tmp");
  std::filesystem::create_directory("tmp");
  disk_array_list = DiskArrayList();
  unusable.clear();
  make_arrays({{"410001", "Ready"}, {"410002", "Ready"}});
  std::filesystem::remove("svp/wk/410002/svp_send/status.properties");
  // The last folder's search fails with exit 1, so the wk folder is found through 410001 instead.
  // Copying 410002's status file is then tried four times, with a 10000 ms pause after each try.
  fake.script("where /r \"%SVP_HOME%\\wk\\410002\\svp_send\" status.properties", "", 1);
  script_path_search("410001");
  ASSERT_TRUE(enumerate_arrays(disk_array_list, unusable));
  EXPECT_EQ(disk_array_list[0].folder_name, "410001");
  EXPECT_EQ(disk_array_list[1].list_number, 0);
  EXPECT_EQ(unusable, std::vector<std::string>{"410002"});
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_EQ(count_logged("status.propertiesのファイルコピーに失敗した。(リトライ回数:"), 4);
  EXPECT_TRUE(logged(" ERROR: [storage ope ] status.propertiesのファイルコピーができない "));
}

// With every monitored folder broken, nothing is left to collect.
TEST_F(ArrayEnumerationTest, NoUsableArrayLeft) {
  // With its only monitored folder unreadable, the pass fails with the same ERROR as when no array
  // is monitored.
  make_arrays({{"410001", "Ready"}});
  write_file("svp/wk/410001/svp_send/status.properties", "com.storage.sanproject.other=1\n");
  EXPECT_FALSE(enumerate_arrays(disk_array_list, unusable));
  EXPECT_EQ(log_lines().back(), " ERROR: [storage ope ] 監視状態にある装置が存在しない");
}

TEST_F(ArrayEnumerationTest, ScratchFolderThatAlreadyExists) {
  make_arrays({{"410001", "Ready"}, {"410002", "Ready"}});
  // A scratch folder that already exists makes creating it fail, and the whole pass fails with the
  // folder's path and the count 2.
  std::filesystem::create_directory("tmp/410002");
  EXPECT_FALSE(enumerate_arrays(disk_array_list, unusable));
  EXPECT_EQ(log_lines().back(),
            " ERROR: [storage ope ] 装置の識別番号フォルダ作成失敗:tmp\\410002 フォルダ数:2");
}

}  // namespace
