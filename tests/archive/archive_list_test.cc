#include <algorithm>
#include <filesystem>

#include "archive/archive.h"
#include "discovery/environment.h"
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

// The zip of serial's generation n, as a collection names it.
std::string zip(const std::string& serial, int n) {
  std::string digits = std::to_string(n);
  return "RIZAvazuve_" + serial + "_2026121209" + std::string(4 - digits.size(), '0') + digits +
         ".zip";
}

TEST_F(ArchiveListTest, OnlyTheCollectionsOwnNamesAreListedAndCut) {
  touch("RIZAvazuve_412345_20261212090307.zip");
  touch("RIZAvazuve_AB12cd_20261212090308.zip");  // a serial with letters
  // Somebody else's: never counted, and so never deleted.
  for (const char* foreign :
       {"abc.zip", "RIZAvazuve_41.zip", "RIZAvazuve_41_23_5.zip", "RIZAvazuve__20261212090307.zip",
        "old_412345_notes.zip", "backup_412345_x.zip", "rizavazuve_412345_20261212090307.zip",
        "RIZAvazuve_412345_20261212090307.bak.zip", "RIZAvazuve_412345_2026121209030.zip",
        "RIZAvazuve_412345_2026121209030x.zip", "RIZAvazuve_4123-5_20261212090307.zip",
        "RIZAvazuve_123456789_20261212090307.zip", "RIZAvazuve_412345_20261212090307.zip.tmp"}) {
    touch(foreign);
  }
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kRawdataList));
  ASSERT_EQ(archives.rawdata_log_list.count, 2);
  sort_log_list(archives, kRawdataList);
  const ArchiveEntry& first = archives.rawdata_log_list.slots[0];
  const ArchiveEntry& second = archives.rawdata_log_list.slots[1];
  EXPECT_EQ(first.filename, "RIZAvazuve_412345_20261212090307.zip");
  EXPECT_EQ(first.serial, "412345");
  EXPECT_EQ(first.timestamp, "20261212090307");
  EXPECT_EQ(second.serial, "AB12cd");
  EXPECT_TRUE(logged(" DEBUG: [openv check ] 摘出文字列3: 20261212090307"));
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] 収集したログの名前ではないため対象外:old_412345_notes.zip"));
  ASSERT_TRUE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
  EXPECT_EQ(archives.invalid_serial_list.count, 2);
}

// A second listing after archives went away must not keep their slots.
TEST_F(ArchiveListTest, EachListingStartsFromAnEmptyList) {
  for (int n = 1; n <= 3; ++n) {
    touch(zip("41", n));
  }
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kReleaseList));
  ASSERT_EQ(archives.release_log_list.count, 3);
  std::filesystem::remove("rawdata/" + zip("41", 1));
  std::filesystem::remove("rawdata/" + zip("41", 3));
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kReleaseList));
  EXPECT_EQ(archives.release_log_list.count, 1);
  EXPECT_EQ(archives.release_log_list.slots[0].filename, zip("41", 2));
  for (int slot = 1; slot < kArchiveSlots; ++slot) {
    EXPECT_EQ(archives.release_log_list.slots[slot].filename, "") << slot;
  }
}

TEST_F(ArchiveListTest, OnlyZipFilesAreListedAndFoldersTakeASlot) {
  touch(zip("41", 1));
  touch("RIZAvazuve_41_20261212090001.end");
  std::filesystem::create_directory("rawdata/" + zip("41", 2));
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kReleaseList));
  EXPECT_EQ(archives.release_log_list.count, 2);
  EXPECT_EQ(archives.rawdata_log_list.count, 0);
  int folder_slot = archives.release_log_list.slots[0].filename.empty() ? 0 : 1;
  EXPECT_EQ(archives.release_log_list.slots[folder_slot].filename, "");
  EXPECT_EQ(archives.release_log_list.slots[1 - folder_slot].filename, zip("41", 1));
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
  archives.rawdata_log_list.slots[0].filename = zip("41", 1);
  fake.failing_listings["rawdata/*.zip"] = 13;
  EXPECT_FALSE(get_filename_in_directory(archives, "rawdata", kRawdataList));
  EXPECT_FALSE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
  EXPECT_EQ(archives.rawdata_log_list.count, 0);
  EXPECT_EQ(archives.rawdata_log_list.slots[0].filename, "");
  EXPECT_EQ(log_lines()[1], " ERROR: [openv check ] _findfirst()が異常終了した");
}

TEST_F(ArchiveListTest, At104EntriesTheListingStops) {
  for (int i = 0; i < 110; ++i) {
    touch(zip(std::to_string(i), 1));
  }
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kRawdataList));
  EXPECT_EQ(archives.rawdata_log_list.count, 104);
  EXPECT_FALSE(archives.rawdata_log_list.slots[103].filename.empty());
  EXPECT_EQ(log_lines().back(), " DEBUG: [openv check ] fdata.attrib : 0 , Loop回数:105");
}

TEST_F(ArchiveListTest, OtherModesListButStoreNothing) {
  touch(zip("41", 1));
  EXPECT_TRUE(get_filename_in_directory(archives, "rawdata", static_cast<ArchiveListMode>(2)));
  EXPECT_EQ(archives.rawdata_log_list.count, 0);
  EXPECT_EQ(archives.release_log_list.count, 0);
  EXPECT_TRUE(logged(" DEBUG: [openv check ] 摘出文字列2: 41"));
}

TEST_F(ArchiveListTest, InvalidSerialsAreThoseOfNoPresentArrayEachOnce) {
  touch(zip("41", 1));
  touch(zip("41", 2));
  touch(zip("77", 1));
  touch(zip("88", 1));
  touch("noserial.zip");
  std::filesystem::create_directory("rawdata/" + zip("99", 1));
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
    touch(zip(std::to_string(i), 1));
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
