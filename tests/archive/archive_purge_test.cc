// The end-of-run purge on a real rawdata folder, deleting through wincmd.
#include <cstdlib>
#include <filesystem>

#include "archive/archive.h"
#include "discovery/environment.h"
#include "support/unit_test.h"

namespace fs = std::filesystem;

namespace {

class PurgeTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    set_platform(nullptr);  // rd and del really delete
    std::string wincmd = WINCMD_BINARY;
    std::string path = wincmd.substr(0, wincmd.rfind('/')) + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    disk_array_list = DiskArrayList();
    clear_lists(archives);
    disk_array_list[0].list_number = 1;
    disk_array_list[0].serial_number = "41";
    fs::create_directory("rawdata");
  }
  // Archives of serial, one a day from 2026/01/01, each with its folder.
  void make_archives(const std::string& serial, int count) {
    for (int day = 1; day <= count; ++day) {
      char name[64];
      std::snprintf(name, sizeof name, "rawdata/RIZAvazuve_%s_2026%02d%02d000000", serial.c_str(),
                    (day - 1) / 28 + 1, (day - 1) % 28 + 1);
      fs::create_directory(name);
      write_file(std::string(name) + ".zip", "zip");
    }
  }
  int zips_of(const std::string& serial) const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("rawdata")) {
      std::string name = entry.path().filename();
      count += name.rfind("RIZAvazuve_" + serial + "_", 0) == 0 && name.size() > 4 &&
               name.substr(name.size() - 4) == ".zip";
    }
    return count;
  }
};

TEST_F(PurgeTest, EightyArchivesAreLeftAlone) {
  make_archives("41", 70);
  make_archives("500", 10);
  archives.rawdata_log_list.count = 77;
  purge_invalid_serial_logs(archives, disk_array_list, {});
  EXPECT_EQ(
      log_lines().back(),
      " DEBUG: [storage ope ] 更新前ログ保有数:77/ 更新後ログ保有数:80 無効シリアル番号の削除無し");
  EXPECT_EQ(zips_of("500"), 10);
}

TEST_F(PurgeTest, EightyFiveArchivesLoseThreeOfTheAbsentSerialInThreePasses) {
  make_archives("41", 75);
  make_archives("500", 10);
  purge_invalid_serial_logs(archives, disk_array_list, {});
  EXPECT_EQ(zips_of("500"), 7);
  EXPECT_EQ(zips_of("41"), 75);
  EXPECT_FALSE(fs::exists("rawdata/RIZAvazuve_500_20260103000000"));
  EXPECT_TRUE(fs::exists("rawdata/RIZAvazuve_500_20260104000000.zip"));
  EXPECT_TRUE(
      logged(" DEBUG: [storage ope ] 更新前ログ保有数(0)更新後ログ保有数(85) "
             "無効シリアル番号の削除チェック有り"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] 削除処理を3回実行した"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] [rawdata][フォルダ削除] stdOut:, ret:0, exec_ret:1"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] [rawdata][zipファイル削除] stdOut, ret:0, ret_cmd:1"));
  EXPECT_EQ(log_lines().back(),
            " DEBUG: [openv check ] 無効シリアル番号のログ削除処理が正常終了した");
}

// An array whose serial number was not read this pass may only have been unreachable; a folder
// that could not be taken as an array may be one whose archives lie in rawdata.
TEST_F(PurgeTest, AMonitoredArrayWithoutItsSerialStopsThePurge) {
  make_archives("41", 75);
  make_archives("500", 10);
  disk_array_list[1].list_number = 2;
  disk_array_list[1].folder_name = "410002";
  purge_invalid_serial_logs(archives, disk_array_list, {"410005"});
  disk_array_list[1] = DiskArrayEntry();
  purge_invalid_serial_logs(archives, disk_array_list, {"410005"});
  EXPECT_EQ(zips_of("500"), 10);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " WARN : [storage ope ] シリアル番号を取得できなかった監視対象の装置("
                             "410002)があるため、無効シリアル番号のログ削除を実施しない",
                             " WARN : [storage ope ] シリアル番号を取得できなかった監視対象の装置("
                             "410005)があるため、無効シリアル番号のログ削除を実施しない"}));
}

// A pass killed during a collection leaves its work folder without a zip, or with the zip that
// 7-Zip was still writing; the next start removes them, and nothing else.
TEST_F(PurgeTest, WorkFoldersOfAnInterruptedPassGoAtStartUp) {
  make_archives("41", 1);
  const char* kept[] = {"rawdata/RIZAvazuve_41_2026", "rawdata/notes",
                        "rawdata/rizavazuve_41_20261212090307",
                        "rawdata/RIZAvazuve_4-1_20261212090307"};
  for (const char* folder : kept) {
    fs::create_directory(folder);
  }
  write_file("rawdata/RIZAvazuve_41_2026.zip.tmp", "");
  fs::create_directories("rawdata/RIZAvazuve_41_20261212090307/dump_41_20261212090310");
  write_file("rawdata/RIZAvazuve_41_20261212090307/K-series.txt", "");
  fs::create_directory("rawdata/RIZAvazuve_AB1_20261212090308");  // a serial with letters
  fs::create_directory("rawdata/RIZAvazuve_41_20261212090309");
  write_file("rawdata/RIZAvazuve_41_20261212090309.zip.tmp", "half an archive");
  remove_interrupted_work_folders();
  for (const char* gone :
       {"RIZAvazuve_41_20261212090307", "RIZAvazuve_AB1_20261212090308",
        "RIZAvazuve_41_20261212090309", "RIZAvazuve_41_20261212090309.zip.tmp"}) {
    EXPECT_FALSE(fs::exists("rawdata/" + std::string(gone))) << gone;
  }
  EXPECT_TRUE(fs::exists("rawdata/RIZAvazuve_41_20260101000000"));
  EXPECT_TRUE(fs::exists("rawdata/RIZAvazuve_41_2026.zip.tmp"));
  for (const char* folder : kept) {
    EXPECT_TRUE(fs::exists(folder)) << folder;
  }
  EXPECT_TRUE(
      logged(" WARN : [openv check ] 中断された圧縮の一時ファイルを削除する:"
             ".\\rawdata\\RIZAvazuve_41_20261212090309.zip.tmp"));
  EXPECT_TRUE(
      logged(" WARN : [openv check ] 中断された収集の作業フォルダ(zipファイル無し)を削除する:"
             ".\\rawdata\\RIZAvazuve_41_20261212090307"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] [rawdata] フォルダ削除成功"));
}

TEST_F(PurgeTest, EightyTwoArchivesStopAtEightyAfterTwoPasses) {
  make_archives("41", 80);
  make_archives("500", 2);
  purge_invalid_serial_logs(archives, disk_array_list, {});
  EXPECT_EQ(zips_of("500"), 0);
  EXPECT_FALSE(logged(" DEBUG: [openv check ] 削除処理を3回実行した"));
  EXPECT_EQ(log_lines().back(),
            " DEBUG: [openv check ] 無効シリアル番号のログ削除処理が正常終了した");
}

TEST_F(PurgeTest, AbsentSerialWithoutArchivesLeftAndOnlyPresentOnes) {
  make_archives("41", 81);
  purge_invalid_serial_logs(archives, disk_array_list, {});
  EXPECT_EQ(log_lines().back(),
            " WARN : [openv check ] 無効シリアル番号のログ削除処理が異常終了した");
  clear_lists(archives);
  delete_invalid_serial_log(archives, "777");
  EXPECT_EQ(log_lines().back(), " DEBUG: [openv check ] 削除するログ無し");
}

}  // namespace
