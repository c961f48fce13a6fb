// Surplus generations, on lists filled by hand and commands on the fake platform.
#include "archive/archive.h"
#include "discovery/discovery.h"
#include "support/unit_test.h"

namespace {

class RetentionTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    clear_lists(1);
    watch_settings = WatchSettings();
  }
  static void fill(ArchiveList& list, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      ArchiveEntry& slot = list.slots[list.count++];
      slot.filename = name + ".zip";
      size_t first = name.find('_');
      size_t second = name.find('_', first + 1);
      slot.serial = name.substr(first + 1, second - first - 1);
      slot.timestamp = name.substr(second + 1);
    }
  }
  static std::string rd(const std::string& name) {
    return "rd /s /q \".\\rawdata\\" + name + "\" > nul";
  }
  static std::string del_zip(const std::string& name) {
    return "del \".\\rawdata\\" + name + ".zip\" > nul";
  }
};

TEST_F(RetentionTest, RawdataKeepsRoomForTheNewGeneration) {
  struct Case {
    int32_t life;
    std::vector<std::string> names;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {3,
       {"RIZAvazuve_41_20260101000000", "RIZAvazuve_41_20260102000000",
        "RIZAvazuve_41_20260103000000"},
       {rd("RIZAvazuve_41_20260101000000"), del_zip("RIZAvazuve_41_20260101000000")}},
      {3, {"RIZAvazuve_41_20260101000000", "RIZAvazuve_41_20260102000000"}, {}},
      {1,
       {"RIZAvazuve_41_20260101000000", "RIZAvazuve_41_20260102000000"},
       {rd("RIZAvazuve_41_20260101000000"), del_zip("RIZAvazuve_41_20260101000000"),
        rd("RIZAvazuve_41_20260102000000"), del_zip("RIZAvazuve_41_20260102000000")}},
      // Serial 412 is not 41; a foreign prefix with serial 41 counts, and the rebuilt name is
      // deleted, so that file itself stays.
      {1,
       {"OTHER_41_20250101000000", "RIZAvazuve_412_20260101000000"},
       {rd("RIZAvazuve_41_20250101000000"), del_zip("RIZAvazuve_41_20250101000000")}},
  };
  for (const Case& c : cases) {
    clear_lists(1);
    fake.commands.clear();
    watch_settings.log_life_time = c.life;
    fill(rawdata_log_list, c.names);
    delete_surplus_logfile(0, "41");
    EXPECT_EQ(fake.commands, c.commands) << c.life << " " << c.names.size();
  }
}

TEST_F(RetentionTest, FailedFolderStepStillDeletesTheZip) {
  watch_settings.log_life_time = 1;
  fill(rawdata_log_list, {"RIZAvazuve_41_20260101000000"});
  fake.script(rd("RIZAvazuve_41_20260101000000"), "not there", 2);
  fake.script(del_zip("RIZAvazuve_41_20260101000000"), "", 0);
  delete_surplus_logfile(0, "41");
  EXPECT_EQ(
      log_lines(),
      (std::vector<std::string>{
          " DEBUG: [openv check ] [rawdata] フォルダ削除:" + rd("RIZAvazuve_41_20260101000000"),
          " ERROR: [openv check ] [rawdata] フォルダ削除失敗。[フォルダ削除] stdOutnot there, "
          "ret:2",
          " DEBUG: [openv check ] [rawdata] zipファイル削除:" +
              del_zip("RIZAvazuve_41_20260101000000"),
          " DEBUG: [openv check ] [rawdata] zipファイル削除成功",
          " DEBUG: [openv check ] [rawdata][zipファイル削除] stdOutnot there, ret:0",
      }));
}

TEST_F(RetentionTest, ReleaseKeepsOnlyTheArchiveJustPublished) {
  fill(release_log_list, {"RIZAvazuve_41_20260101000000", "RIZAvazuve_41_20260102000000",
                          "RIZAvazuve_41_20260103000000", "RIZAvazuve_41_20260104000000",
                          "RIZAvazuve_41_20260105000000", "RIZAvazuve_9_20260101000000"});
  delete_surplus_logfile(1, "41", "20260105000000");
  std::vector<std::string> expected;
  for (const char* day : {"01", "02", "03", "04"}) {
    std::string base = std::string(".\\release\\RIZAvazuve_41_202601") + day + "000000";
    expected.push_back("del \"" + base + ".end\"");
    expected.push_back("del \"" + base + ".zip\"");
  }
  EXPECT_EQ(fake.commands, expected);
  EXPECT_TRUE(logged(" DEBUG: [openv check ] endファイル削除成功"));
}

TEST_F(RetentionTest, ClockSetBackKeepsTheFreshArchiveInRelease) {
  fill(release_log_list, {"RIZAvazuve_41_20260101000000", "RIZAvazuve_41_20270101000000"});
  delete_surplus_logfile(1, "41", "20260101000000");
  EXPECT_EQ(fake.commands,
            (std::vector<std::string>{"del \".\\release\\RIZAvazuve_41_20270101000000.end\"",
                                      "del \".\\release\\RIZAvazuve_41_20270101000000.zip\""}));
}

TEST_F(RetentionTest, EmptyListsAndWrongModes) {
  delete_surplus_logfile(0, "41");
  delete_surplus_logfile(1, "41", "1");
  delete_surplus_logfile(2, "41");
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                " DEBUG: [openv check ] ログ格納フォルダにログファイルが存在していなかった。",
                " DEBUG: [openv check ] ログ格納フォルダにログファイルが存在していなかった。",
                " ERROR: [openv check ] delete_surplus_logfile()の引数不正(引数:2",
            }));
  EXPECT_TRUE(fake.commands.empty());
}

}  // namespace
