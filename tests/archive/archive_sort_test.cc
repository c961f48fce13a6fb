#include "archive/archive.h"
#include "support/unit_test.h"

namespace {

class SortLogListTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    clear_lists(archives);
  }
  static void put(ArchiveList& list, int slot, const std::string& serial,
                  const std::string& timestamp) {
    list.slots[slot] = {"RIZAvazuve_" + serial + "_" + timestamp + ".zip", serial, timestamp};
  }
  static std::vector<std::string> names(const ArchiveList& list, int slots) {
    std::vector<std::string> result;
    for (int i = 0; i < slots; ++i) {
      result.push_back(list.slots[i].filename);
    }
    return result;
  }
};

TEST_F(SortLogListTest, CalendarOrderAroundAnEmptySlotAndSerialTenBeforeNine) {
  put(archives.rawdata_log_list, 0, "9", "20260101000000");
  put(archives.rawdata_log_list, 1, "9", "20251231235959");
  // slot 2 empty: a folder named like an archive
  put(archives.rawdata_log_list, 3, "10", "20260102000000");
  put(archives.rawdata_log_list, 4, "9", "20260102000000");
  put(archives.rawdata_log_list, 5, "10", "20260101000000");
  archives.rawdata_log_list.count = 6;
  sort_log_list(archives, kRawdataList);
  EXPECT_EQ(names(archives.rawdata_log_list, 6),
            (std::vector<std::string>{
                "RIZAvazuve_10_20260101000000.zip", "RIZAvazuve_10_20260102000000.zip", "",
                "RIZAvazuve_9_20251231235959.zip", "RIZAvazuve_9_20260101000000.zip",
                "RIZAvazuve_9_20260102000000.zip"}));
  EXPECT_EQ(archives.rawdata_log_list.slots[0].serial, "10");
  EXPECT_EQ(archives.rawdata_log_list.slots[3].timestamp, "20251231235959");
  EXPECT_EQ(archives.rawdata_log_list.count, 6);
}

TEST_F(SortLogListTest, BytesCompareUnsignedAndLeftoversBeyondTheCountTakePart) {
  archives.release_log_list.slots[0] = {"\x95\x5C.zip", "", ""};
  archives.release_log_list.slots[50] = {"b.zip", "", ""};
  archives.release_log_list.slots[103] = {"a.zip", "", ""};
  archives.release_log_list.count = 1;
  sort_log_list(archives, kReleaseList);
  EXPECT_EQ(archives.release_log_list.slots[0].filename, "a.zip");
  EXPECT_EQ(archives.release_log_list.slots[50].filename, "b.zip");
  EXPECT_EQ(archives.release_log_list.slots[103].filename, "\x95\x5C.zip");
}

TEST_F(SortLogListTest, ReportListsEverySlotAndTheCount) {
  put(archives.release_log_list, 0, "41", "1");
  archives.release_log_list.count = 1;
  sort_log_list(archives, kReleaseList);
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 106u);
  EXPECT_EQ(lines[0],
            " DEBUG: [storage ope ] ファイル名でソートした。(mode:1)"
            "[0:rawdata内のログファイルリスト、1:release内のログファイルリスト]");
  EXPECT_EQ(lines[1],
            " TRACE: [storage ope ] [release]ログファイル情報:(ファイル名)RIZAvazuve_41_1.zip "
            "(シリアル)41 (TimeStamp)1");
  EXPECT_EQ(lines[2],
            " TRACE: [storage ope ] [release]ログファイル情報:(ファイル名) (シリアル) (TimeStamp)");
  EXPECT_EQ(lines[105], " TRACE: [storage ope ] [release]有効ログファイル数:1");
  sort_log_list(archives, kRawdataList);
  EXPECT_EQ(log_lines().back(), " TRACE: [storage ope ] [rawdata]有効ログファイル数:0");
}

}  // namespace
