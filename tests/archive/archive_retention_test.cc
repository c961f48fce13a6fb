// Surplus generations on real files, the commands on the fake platform (which carries out an
// unscripted del or rd).
#include "archive/archive_retention.h"

#include <algorithm>
#include <filesystem>

#include "archive/archive_list.h"
#include "archive/archive_sort.h"
#include "discovery/environment.h"
#include "support/unit_test.h"

namespace {

class RetentionTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    clear_lists(archives);
    watch_settings = WatchSettings();
    std::filesystem::create_directory("rawdata");
    std::filesystem::create_directory("release");
  }
  // Archives as a pass leaves them (rawdata: folder and zip; release: zip and marker), and the
  // list of the folder made by a listing.
  void make_rawdata(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      std::filesystem::create_directory("rawdata/" + name);
      write_file("rawdata/" + name + ".zip", "zip");
    }
    ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kRawdataList));
    sort_log_list(archives, kRawdataList);
  }
  void make_release(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      write_file("release/" + name + ".zip", "zip");
      write_file("release/" + name + ".end", "");
    }
    ASSERT_TRUE(get_filename_in_directory(archives, "release", kReleaseList));
    sort_log_list(archives, kReleaseList);
    fake.commands.clear();
    clear_log();
  }
  static std::string rd(const std::string& name) {
    return "rd /s /q \".\\rawdata\\" + name + "\" > nul";
  }
  static std::string del_zip(const std::string& name) {
    return "del \".\\rawdata\\" + name + ".zip\" > nul";
  }
  static std::string del_release(const std::string& name, const char* extension) {
    return "del \".\\release\\" + name + extension + "\"";
  }
};

const std::string kDay1 = "RIZAvazuve_41_20260101000000";
const std::string kDay2 = "RIZAvazuve_41_20260102000000";
const std::string kDay3 = "RIZAvazuve_41_20260103000000";
const std::string kDay4 = "RIZAvazuve_41_20260104000000";
const std::string kNextYear = "RIZAvazuve_41_20270101000000";

// rawdata keeps log_life_time generations, the one just packed (its time stamp given) among them.
TEST_F(RetentionTest, RawdataKeepsLifeTimeGenerationsWithTheNewOne) {
  struct Case {
    int32_t life;
    std::vector<std::string> names;
    std::string packed;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {3, {kDay1, kDay2, kDay3}, "20260103000000", {}},
      {3, {kDay1, kDay2, kDay3, kDay4}, "20260104000000", {rd(kDay1), del_zip(kDay1)}},
      {1,
       {kDay1, kDay2, kDay3},
       "20260103000000",
       {rd(kDay1), del_zip(kDay1), rd(kDay2), del_zip(kDay2)}},
      // The clock was set back: the new archive is the oldest by name and stays.
      {1, {kDay1, kDay2}, "20260101000000", {rd(kDay2), del_zip(kDay2)}},
      // Stamped in the future (the clock ran ahead, then was corrected): no generation, kept.
      {1, {kDay1, kNextYear}, "20260101000000", {}},
      {2, {kDay1, kDay2, kDay3, kNextYear}, "20260103000000", {rd(kDay1), del_zip(kDay1)}},
      // Serial 412 is not 41.
      {1, {kDay1, "RIZAvazuve_412_20260101000000"}, "20260101000000", {}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("rawdata");
    std::filesystem::create_directory("rawdata");
    watch_settings.log_life_time = c.life;
    make_rawdata(c.names);
    fake.commands.clear();
    delete_surplus_logfile(archives, watch_settings.log_life_time, kRawdataList, "41", c.packed);
    EXPECT_EQ(fake.commands, c.commands) << c.life << " " << c.names.size();
    EXPECT_TRUE(exists("rawdata/RIZAvazuve_41_" + c.packed + ".zip"));
  }
}

// Archives of another serial that come first in the folder, more than a hundred of them, leave
// the serial's generations in view.
TEST_F(RetentionTest, ManyArchivesOfAnotherSerialHideNoGeneration) {
  std::vector<std::string> names;
  for (int i = 0; i < 111; ++i) {
    names.push_back(text("RIZAvazuve_40_2026010100", 1000 + i));
  }
  names.insert(names.end(), {kDay1, kDay2, kDay3, kDay4});
  make_rawdata(names);
  fake.commands.clear();
  delete_surplus_logfile(archives, 3, kRawdataList, "41", "20260104000000");
  EXPECT_EQ(fake.commands, (std::vector<std::string>{rd(kDay1), del_zip(kDay1)}));
}

TEST_F(RetentionTest, FailedFolderStepStillDeletesTheZip) {
  watch_settings.log_life_time = 1;
  make_rawdata({kDay1, kDay2});
  fake.commands.clear();
  clear_log();
  fake.script(rd(kDay1), "not there", 2);
  delete_surplus_logfile(archives, watch_settings.log_life_time, kRawdataList, "41",
                         "20260102000000");
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                " DEBUG: [openv check ] [rawdata] フォルダ削除:" + rd(kDay1),
                " ERROR: [openv check ] [rawdata] フォルダ削除失敗。[フォルダ削除] stdOutnot "
                "there, ret:2",
                " DEBUG: [openv check ] [rawdata] zipファイル削除:" + del_zip(kDay1),
                " DEBUG: [openv check ] [rawdata] zipファイル削除成功",
                " DEBUG: [openv check ] [rawdata][zipファイル削除] stdOutnot there, ret:0",
            }));
  EXPECT_FALSE(exists("rawdata/" + kDay1 + ".zip"));
}

TEST_F(RetentionTest, ReleaseKeepsOnlyTheArchiveJustPublished) {
  make_release({kDay1, kDay2, kDay3, kDay4, "RIZAvazuve_9_20260101000000"});
  delete_surplus_logfile(archives, watch_settings.log_life_time, kReleaseList, "41",
                         "20260104000000");
  std::vector<std::string> expected;
  for (const std::string& name : {kDay1, kDay2, kDay3}) {
    expected.push_back(del_release(name, ".end"));
    expected.push_back(del_release(name, ".zip"));
  }
  EXPECT_EQ(fake.commands, expected);
  EXPECT_TRUE(logged(" DEBUG: [openv check ] endファイル削除成功"));
  EXPECT_TRUE(exists("release/" + kDay4 + ".end"));
  EXPECT_TRUE(exists("release/RIZAvazuve_9_20260101000000.zip"));
}

TEST_F(RetentionTest, ClockSetBackKeepsTheFreshArchiveInRelease) {
  make_release({kDay1, kDay2});
  delete_surplus_logfile(archives, watch_settings.log_life_time, kReleaseList, "41",
                         "20260101000000");
  EXPECT_EQ(fake.commands,
            (std::vector<std::string>{del_release(kDay2, ".end"), del_release(kDay2, ".zip")}));
}

// An archive stamped more than a minute ahead of the clock is nobody's generation: it stays,
// named in a WARN once a pass, until the clock has passed its stamp.
TEST_F(RetentionTest, ArchivesStampedInTheFutureStay) {
  make_release({kDay1, kNextYear});
  for (int publish = 0; publish < 2; ++publish) {
    delete_surplus_logfile(archives, watch_settings.log_life_time, kReleaseList, "41",
                           "20260101000000");
  }
  EXPECT_TRUE(fake.commands.empty());
  auto lines = log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       " WARN : [openv check ] 時刻が先の日時のアーカイブは世代として数えず、"
                       "削除しない:release\\" +
                           kNextYear + ".zip"),
            1);
  // A minute's grace, then an ordinary generation again.
  fake.set_clock(2027, 1, 1, 0, 0, 0);
  delete_surplus_logfile(archives, watch_settings.log_life_time, kReleaseList, "41",
                         "20260101000000");
  EXPECT_EQ(fake.commands, (std::vector<std::string>{del_release(kNextYear, ".end"),
                                                     del_release(kNextYear, ".zip")}));
}

// del answers 0 for a marker that it could not delete: the zip beside it must stay, so that no
// marker ever stands without its zip.
TEST_F(RetentionTest, AMarkerThatStaysKeepsItsZip) {
  make_release({kDay1, kDay2});
  fake.script(del_release(kDay1, ".end"), "", 0);
  delete_surplus_logfile(archives, watch_settings.log_life_time, kReleaseList, "41",
                         "20260102000000");
  EXPECT_EQ(fake.commands, std::vector<std::string>{del_release(kDay1, ".end")});
  EXPECT_TRUE(exists("release/" + kDay1 + ".zip"));
  EXPECT_FALSE(logged(" DEBUG: [openv check ] endファイル削除成功"));
  EXPECT_TRUE(
      logged(" ERROR: [openv check ] endファイル削除失敗。[endファイル削除] stdOut, ret:0"));
  EXPECT_TRUE(
      logged(" ERROR: [openv check ] 削除コマンドは成功したが削除されていない:.\\release\\" +
             kDay1 + ".end"));
}

// A marker left without its zip goes at the next publish of its serial.
TEST_F(RetentionTest, AnOrphanMarkerGoesAtTheNextPublish) {
  make_release({kDay2});
  write_file("release/" + kDay1 + ".end", "");
  write_file("release/RIZAvazuve_9_20260101000000.end", "");
  // Somebody else's markers are never taken for ours.
  const char* foreign[] = {"RIZAvazuve_41_20260101000000.bak.end", "RIZAvazuve_41_x.end",
                           "rizavazuve_41_20260101000001.end"};
  for (const char* name : foreign) {
    write_file("release/" + std::string(name), "");
  }
  delete_surplus_logfile(archives, watch_settings.log_life_time, kReleaseList, "41",
                         "20260102000000");
  EXPECT_EQ(fake.commands, std::vector<std::string>{del_release(kDay1, ".end")});
  for (const char* name : foreign) {
    EXPECT_TRUE(exists("release/" + std::string(name))) << name;
  }
  EXPECT_TRUE(logged(" WARN : [openv check ] zipファイルの無いendファイルを削除する:.\\release\\" +
                     kDay1 + ".end"));
  EXPECT_FALSE(exists("release/" + kDay1 + ".end"));
  EXPECT_TRUE(exists("release/RIZAvazuve_9_20260101000000.end"));
  EXPECT_TRUE(exists("release/" + kDay2 + ".end"));
}

// What went away since the listing is not deleted, nor reported as deleted.
TEST_F(RetentionTest, AGenerationThatIsNotThereIsNotDeleted) {
  watch_settings.log_life_time = 3;
  make_rawdata({kDay1, kDay2, kDay3, kDay4});
  std::filesystem::remove_all("rawdata/" + kDay1);
  std::filesystem::remove("rawdata/" + kDay1 + ".zip");
  fake.commands.clear();
  clear_log();
  delete_surplus_logfile(archives, watch_settings.log_life_time, kRawdataList, "41",
                         "20260104000000");
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_EQ(
      log_lines(),
      (std::vector<std::string>{
          " DEBUG: [openv check ] 削除対象が存在しないため削除しない:.\\rawdata\\" + kDay1,
          " DEBUG: [openv check ] 削除対象が存在しないため削除しない:.\\rawdata\\" + kDay1 + ".zip",
      }));
}

// Archive names come from folder listings: one that is not of the collection's own form (a
// percent sign, say, which quoting could not carry) is neither counted nor deleted.
TEST_F(RetentionTest, AnArchiveNameWithAPercentSignIsNotPutIntoACommand) {
  watch_settings.log_life_time = 1;
  make_rawdata({"RIZAvazuve_41_2026%PATH%", kDay2});
  fake.commands.clear();
  delete_surplus_logfile(archives, watch_settings.log_life_time, kRawdataList, "41",
                         "20260102000000");
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_TRUE(exists("rawdata/RIZAvazuve_41_2026%PATH%.zip"));
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] 収集したログの名前ではないため対象外:"
             "RIZAvazuve_41_2026%PATH%.zip"));
}

TEST_F(RetentionTest, EmptyListsDeleteNothing) {
  delete_surplus_logfile(archives, watch_settings.log_life_time, kRawdataList, "41");
  delete_surplus_logfile(archives, watch_settings.log_life_time, kReleaseList, "41", "1");
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                " DEBUG: [openv check ] ログ格納フォルダにログファイルが存在していなかった。",
                " DEBUG: [openv check ] ログ格納フォルダにログファイルが存在していなかった。",
            }));
  EXPECT_TRUE(fake.commands.empty());
}

}  // namespace
