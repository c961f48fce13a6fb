#include <algorithm>
#include <filesystem>

#include "archive/archive.h"
#include "discovery/discovery.h"
#include "support/unit_test.h"

namespace {

class ArchiveListTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    clear_lists(archives);
    disk_array_list = DiskArrayList();
    archives.invalid_serial_list = SerialList();
    std::filesystem::create_directory("rawdata");
  }
  void touch(const std::string& name) { write_file("rawdata/" + name, ""); }
};

TEST_F(ArchiveListTest, NamesAreCutAtUnderscoresAndTheFirstDotAfterThem) {
  struct Case {
    const char* name;
    const char* serial;
    const char* timestamp;
  };
  const Case cases[] = {
      {"RIZAvazuve_412345_20261212090307.zip", "412345", "20261212090307"},
      {"abc.zip", "", ""},
      {"RIZAvazuve_41.zip", "41.zip", ""},
      {"RIZAvazuve_41_23_5.zip", "41", "23_5"},
      {"RIZAvazuve__x.zip", "", "x"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("rawdata");
    std::filesystem::create_directory("rawdata");
    touch(c.name);
    clear_lists(archives);
    ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kRawdataList));
    EXPECT_EQ(archives.rawdata_log_list.count, 1);
    EXPECT_EQ(archives.rawdata_log_list.slots[0].filename, c.name);
    EXPECT_EQ(archives.rawdata_log_list.slots[0].serial, c.serial) << c.name;
    EXPECT_EQ(archives.rawdata_log_list.slots[0].timestamp, c.timestamp) << c.name;
  }
  EXPECT_TRUE(logged(" DEBUG: [openv check ] 摘出文字列3: 23_5"));
}

// A second listing after archives went away must not keep their slots.
TEST_F(ArchiveListTest, EachListingStartsFromAnEmptyList) {
  for (const char* name : {"RIZAvazuve_41_1.zip", "RIZAvazuve_41_2.zip", "RIZAvazuve_41_3.zip"}) {
    touch(name);
  }
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kReleaseList));
  ASSERT_EQ(archives.release_log_list.count, 3);
  std::filesystem::remove("rawdata/RIZAvazuve_41_1.zip");
  std::filesystem::remove("rawdata/RIZAvazuve_41_3.zip");
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kReleaseList));
  EXPECT_EQ(archives.release_log_list.count, 1);
  EXPECT_EQ(archives.release_log_list.slots[0].filename, "RIZAvazuve_41_2.zip");
  for (int slot = 1; slot < kArchiveSlots; ++slot) {
    EXPECT_EQ(archives.release_log_list.slots[slot].filename, "") << slot;
  }
}

TEST_F(ArchiveListTest, OnlyZipFilesAreListedAndFoldersTakeASlot) {
  touch("RIZAvazuve_41_1.zip");
  touch("RIZAvazuve_41_1.end");
  std::filesystem::create_directory("rawdata/RIZAvazuve_41_2.zip");
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kReleaseList));
  EXPECT_EQ(archives.release_log_list.count, 2);
  EXPECT_EQ(archives.rawdata_log_list.count, 0);
  int folder_slot = archives.release_log_list.slots[0].filename.empty() ? 0 : 1;
  EXPECT_EQ(archives.release_log_list.slots[folder_slot].filename, "");
  EXPECT_EQ(archives.release_log_list.slots[1 - folder_slot].filename, "RIZAvazuve_41_1.zip");
  EXPECT_TRUE(logged(" DEBUG: [openv check ] ファイルが引っかからない"));
}

TEST_F(ArchiveListTest, MissingOrEmptyFolderIsAnEmptyListing) {
  for (const char* folder : {"rawdata", "release"}) {
    EXPECT_TRUE(get_filename_in_directory(archives, folder, kRawdataList));
    EXPECT_EQ(archives.rawdata_log_list.count, 0);
  }
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " DEBUG: [openv check ] errno : 2",
                             " DEBUG: [openv check ] _findfirst()の無動作終了",
                             " DEBUG: [openv check ] errno : 2",
                             " DEBUG: [openv check ] _findfirst()の無動作終了",
                         }));
}

// Nothing of an earlier listing is left to act on when a listing fails.
TEST_F(ArchiveListTest, FailedEnumerationLeavesAnEmptyList) {
  archives.rawdata_log_list.count = 7;
  archives.rawdata_log_list.slots[0].filename = "RIZAvazuve_41_1.zip";
  fake.failing_listings["rawdata/*.zip"] = 13;
  EXPECT_FALSE(get_filename_in_directory(archives, "rawdata", kRawdataList));
  EXPECT_FALSE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
  EXPECT_EQ(archives.rawdata_log_list.count, 0);
  EXPECT_EQ(archives.rawdata_log_list.slots[0].filename, "");
  EXPECT_EQ(log_lines()[1], " ERROR: [openv check ] _findfirst()が異常終了した");
}

TEST_F(ArchiveListTest, At104EntriesTheListingStops) {
  for (int i = 0; i < 110; ++i) {
    touch("RIZAvazuve_" + std::to_string(i) + "_1.zip");
  }
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kRawdataList));
  EXPECT_EQ(archives.rawdata_log_list.count, 104);
  EXPECT_FALSE(archives.rawdata_log_list.slots[103].filename.empty());
  EXPECT_EQ(log_lines().back(), " DEBUG: [openv check ] fdata.attrib : 0 , Loop回数:105");
}

TEST_F(ArchiveListTest, OtherModesListButStoreNothing) {
  touch("RIZAvazuve_41_1.zip");
  EXPECT_TRUE(get_filename_in_directory(archives, "rawdata", static_cast<ArchiveListMode>(2)));
  EXPECT_EQ(archives.rawdata_log_list.count, 0);
  EXPECT_EQ(archives.release_log_list.count, 0);
  EXPECT_TRUE(logged(" DEBUG: [openv check ] 摘出文字列2: 41"));
}

TEST_F(ArchiveListTest, InvalidSerialsAreThoseOfNoPresentArrayEachOnce) {
  touch("RIZAvazuve_41_1.zip");
  touch("RIZAvazuve_41_2.zip");
  touch("RIZAvazuve_77_1.zip");
  touch("RIZAvazuve_88_1.zip");
  touch("noserial.zip");
  std::filesystem::create_directory("rawdata/RIZAvazuve_99_1.zip");
  disk_array_list[3].list_number = 4;
  disk_array_list[3].serial_number = "77";
  disk_array_list[5].serial_number = "88";  // an empty slot protects nothing
  ASSERT_TRUE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
  ASSERT_EQ(archives.invalid_serial_list.count, 2);
  std::vector<std::string> found(archives.invalid_serial_list.slots,
                                 archives.invalid_serial_list.slots + 2);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"41", "88"}));
}

TEST_F(ArchiveListTest, InvalidSerialListEndsWhenFull) {
  for (int i = 0; i < 106; ++i) {
    touch("RIZAvazuve_" + std::to_string(i) + "_1.zip");
  }
  ASSERT_TRUE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
  EXPECT_EQ(archives.invalid_serial_list.count, 104);
  EXPECT_EQ(log_lines().back(), " DEBUG: [openv check ] fdata.attrib : 0 , Loop回数:105");
}

TEST_F(ArchiveListTest, ClearListsEmptiesBothArchiveLists) {
  archives.rawdata_log_list.count = 3;
  archives.rawdata_log_list.slots[2] = {"a.zip", "a", "b"};
  archives.release_log_list.slots[103].serial = "x";
  archives.invalid_serial_list.count = 1;
  clear_lists(archives);
  EXPECT_EQ(archives.rawdata_log_list.count, 0);
  EXPECT_EQ(archives.rawdata_log_list.slots[2].filename, "");
  EXPECT_EQ(archives.release_log_list.slots[103].serial, "");
  EXPECT_EQ(archives.invalid_serial_list.count, 1);
}

}  // namespace
