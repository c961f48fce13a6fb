// The end-of-run purge on a real rawdata folder, deleting through wincmd.
#include "archive/archive_purge.h"

#include <cstdlib>
#include <filesystem>

#include "archive/archive_list.h"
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

// How many archives of the monitored serial 41 and of the absent serial 500 rawdata holds, and
// what the purge leaves: nothing up to 80 archives; above, the oldest of the absent serial go, one
// per pass, until 80 are left or three passes are done.
TEST_F(PurgeTest, AbsentSerialsLoseTheirOldestArchivesAboveEighty) {
  const std::string kNothingDeleted =
      " DEBUG: [openv check ] 無効シリアル番号のログ削除処理が正常終了した";
  struct Case {
    int present;
    int absent;
    int count_before;  // the listing's count before the purge
    int absent_left;
    bool three_passes;
    std::string last_line;
    std::vector<std::string> logged_lines;
    std::vector<std::string> gone;
    std::vector<std::string> kept;
  } cases[] = {
      {70,
       10,
       77,
       10,
       false,
       " DEBUG: [storage ope ] 更新前ログ保有数:77/ 更新後ログ保有数:80 無効シリアル番号の削除無し",
       {},
       {},
       {}},
      {75,
       10,
       0,
       7,
       true,
       kNothingDeleted,
       {" DEBUG: [storage ope ] 更新前ログ保有数(0)更新後ログ保有数(85) "
        "無効シリアル番号の削除チェック有り",
        " DEBUG: [openv check ] [rawdata][フォルダ削除] stdOut:, ret:0, exec_ret:1",
        " DEBUG: [openv check ] [rawdata][zipファイル削除] stdOut, ret:0, ret_cmd:1"},
       {"rawdata/RIZAvazuve_500_20260103000000"},
       {"rawdata/RIZAvazuve_500_20260104000000.zip"}},
      {80, 2, 0, 0, false, kNothingDeleted, {}, {}, {}},
      // Above 80 without an absent serial: nothing to delete, which the purge reports.
      {81,
       0,
       0,
       0,
       false,
       " WARN : [openv check ] 無効シリアル番号のログ削除処理が異常終了した",
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present + c.absent);
    fs::remove_all("rawdata");
    fs::create_directory("rawdata");
    clear_lists(archives);
    clear_log();
    make_archives("41", c.present);
    make_archives("500", c.absent);
    archives.rawdata_log_list.count = c.count_before;
    purge_invalid_serial_logs(archives, disk_array_list, {});
    EXPECT_EQ(zips_of("500"), c.absent_left);
    EXPECT_EQ(zips_of("41"), c.present);
    EXPECT_EQ(logged(" DEBUG: [openv check ] 削除処理を3回実行した"), c.three_passes);
    EXPECT_EQ(log_lines().back(), c.last_line);
    for (const std::string& line : c.logged_lines) {
      EXPECT_TRUE(logged(line)) << line;
    }
    for (const std::string& path : c.gone) {
      EXPECT_FALSE(fs::exists(path)) << path;
    }
    for (const std::string& path : c.kept) {
      EXPECT_TRUE(fs::exists(path)) << path;
    }
  }
}

TEST_F(PurgeTest, AnAbsentSerialWithoutArchivesHasNothingToDelete) {
  make_archives("41", 81);
  delete_invalid_serial_log(archives, "777");
  EXPECT_EQ(log_lines().back(), " DEBUG: [openv check ] 削除するログ無し");
}

// An array whose serial number was not read this pass may only have been unreachable, and one
// refused as a duplicate was not read; a folder that could not be taken as an array may be one
// whose archives lie in rawdata.
TEST_F(PurgeTest, AMonitoredArrayWithoutItsSerialStopsThePurge) {
  make_archives("41", 75);
  make_archives("500", 10);
  disk_array_list[1].list_number = 2;
  disk_array_list[1].folder_name = "410002";
  purge_invalid_serial_logs(archives, disk_array_list, {"410005"});
  disk_array_list[1] = DiskArrayEntry();
  purge_invalid_serial_logs(archives, disk_array_list, {"410005"});
  // Arrays refused as duplicates of another's serial are named as such, every one of them.
  for (int slot : {2, 3}) {
    disk_array_list[slot].list_number = slot + 1;
    disk_array_list[slot].folder_name = "41000" + std::to_string(slot + 1);
    disk_array_list[slot].duplicate_of = "410001";
  }
  purge_invalid_serial_logs(archives, disk_array_list, {});
  EXPECT_EQ(zips_of("500"), 10);
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                " WARN : [storage ope ] シリアル番号を取得できなかった監視対象の装置("
                "410002)があるため、無効シリアル番号のログ削除を実施しない",
                " WARN : [storage ope ] シリアル番号を取得できなかった監視対象の装置("
                "410005)があるため、無効シリアル番号のログ削除を実施しない",
                " WARN : [storage ope ] ほかの装置と同じシリアル番号を答えたため収集しなかった監視"
                "対象の装置(410003,410004)があるため、無効シリアル番号のログ削除を実施しない"}));
}

// A pass killed during a collection leaves its work folder without a zip, or with the zip that
// 7-Zip was still writing; the next start removes them, and nothing else.
// A zip in release without its ".end" was never announced: it goes at start-up when rawdata still
// holds the same archive, or the archive whose beginning it is (a copy cut short by a kill), and
// stays, named, when it does not.
TEST_F(PurgeTest, UnannouncedZipsInReleaseAtStartUp) {
  fs::create_directory("rawdata");
  fs::create_directory("release");
  const std::string cut = "RIZAvazuve_41_20261212090307.zip";
  const std::string other = "RIZAvazuve_41_20261212090308.zip";
  const std::string alone = "RIZAvazuve_41_20261212090309.zip";
  const std::string differs = "RIZAvazuve_41_20261212090311.zip";
  const std::string announced = "RIZAvazuve_41_20261212090310.zip";
  write_file("rawdata/" + cut, "a whole zip");
  write_file("release/" + cut, "a whole zip");
  write_file("rawdata/" + other, "a whole zip");
  write_file("release/" + other, "a whole");
  write_file("release/" + alone, "a zip");
  write_file("rawdata/" + differs, "a whole zip");
  write_file("release/" + differs, "a whale");
  write_file("rawdata/" + announced, "a whole zip");
  write_file("release/" + announced, "a whole zip");
  write_file("release/RIZAvazuve_41_20261212090310.end", "");
  write_file("release/notes.zip", "");
  remove_interrupted_publications();
  EXPECT_FALSE(fs::exists("release/" + cut));
  EXPECT_FALSE(fs::exists("release/" + other));
  for (const std::string& kept : {differs, alone, announced, std::string("notes.zip")}) {
    EXPECT_TRUE(fs::exists("release/" + kept)) << kept;
  }
  EXPECT_TRUE(
      logged(" WARN : [openv check ] 公開が中断されたzipファイル(endファイル無し)を削除した:"
             "release\\" +
             cut));
  EXPECT_TRUE(
      logged(" WARN : [openv check ] 公開が中断されたzipファイル(endファイル無し)を削除した:"
             "release\\" +
             other));
  EXPECT_TRUE(
      logged(" WARN : [openv check ] endファイルの無いzipファイルがあるが、rawdataに同じものが"
             "無いため残す:release\\" +
             differs));
  EXPECT_TRUE(
      logged(" WARN : [openv check ] endファイルの無いzipファイルがあるが、rawdataに同じものが"
             "無いため残す:release\\" +
             alone));
}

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

}  // namespace
