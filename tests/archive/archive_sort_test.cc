/*
 * Tests sort_log_list on hand-built lists: entries are pushed straight into the rawdata or release
 * list, sorted, then checked for their order, for the serial and stamp carried with each name, for
 * a count left as it was, and for the DEBUG and TRACE lines the sort logs. SetUp clears the lists,
 * so each test starts from empty ones.
 */
#include "archive/archive_sort.h"

#include "archive/archive_list.h"
#include "support/unit_test.h"

namespace {

class SortLogListTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    clear_lists(archives);
  }
  // The name is built from the serial and the stamp, so the three fields of an entry always agree;
  // ("9", "20260101000000") gives RIZAvazuve_9_20260101000000.zip.
  static void put(ArchiveList& list, const std::string& serial, const std::string& timestamp) {
    list.entries.push_back({"RIZAvazuve_" + serial + "_" + timestamp + ".zip", serial, timestamp});
  }
  static std::vector<std::string> names(const ArchiveList& list) {
    std::vector<std::string> result;
    for (const ArchiveEntry& entry : list.entries) {
      result.push_back(entry.filename);
    }
    return result;
  }
};

// The expected order is that of the names as strings: "RIZAvazuve_10_" precedes "RIZAvazuve_9_"
// since '1' sorts before '9', and within a serial the fourteen-digit stamps fall in calendar
// order, 20251231235959 before 20260101000000.
TEST_F(SortLogListTest, CalendarOrderAndSerialTenBeforeNine) {
  put(archives.rawdata_log_list, "9", "20260101000000");
  put(archives.rawdata_log_list, "9", "20251231235959");
  put(archives.rawdata_log_list, "10", "20260102000000");
  put(archives.rawdata_log_list, "9", "20260102000000");
  put(archives.rawdata_log_list, "10", "20260101000000");
  // Six against five entries shows that the sort keeps count as given and does not recount the
  // entries.
  archives.rawdata_log_list.count = 6;  // a folder named like an archive was examined too
  sort_log_list(archives, kRawdataList);
  EXPECT_EQ(names(archives.rawdata_log_list),
            (std::vector<std::string>{
                "RIZAvazuve_10_20260101000000.zip", "RIZAvazuve_10_20260102000000.zip",
                "RIZAvazuve_9_20251231235959.zip", "RIZAvazuve_9_20260101000000.zip",
                "RIZAvazuve_9_20260102000000.zip"}));
  EXPECT_EQ(archives.rawdata_log_list.entries[0].serial, "10");
  EXPECT_EQ(archives.rawdata_log_list.entries[2].timestamp, "20251231235959");
  EXPECT_EQ(archives.rawdata_log_list.count, 6);
}

TEST_F(SortLogListTest, ReportNamesTheEntriesAndTheCount) {
  put(archives.release_log_list, "41", "1");
  archives.release_log_list.count = 1;
  // Mode 1 is the release list; one TRACE line follows for each entry, then one for the count.
  sort_log_list(archives, kReleaseList);
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                " DEBUG: [storage ope ] ファイル名でソートした。(mode:1)"
                "[0:rawdata内のログファイルリスト、1:release内のログファイルリスト]",
                " TRACE: [storage ope ] [release]ログファイル情報:(ファイル名)RIZAvazuve_41_1.zip "
                "(シリアル)41 (TimeStamp)1",
                " TRACE: [storage ope ] [release]有効ログファイル数:1"}));
  // The rawdata list is empty here, so the only TRACE line is its count, 0.
  sort_log_list(archives, kRawdataList);
  EXPECT_EQ(log_lines().back(), " TRACE: [storage ope ] [rawdata]有効ログファイル数:0");
}

}  // namespace
