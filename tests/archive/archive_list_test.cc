/*
 * Tests the archive listings. get_filename_in_directory fills rawdata_log_list or release_log_list
 * (chosen by kRawdataList or kReleaseList) from a folder's zips. sort_log_list orders a list.
 * get_invalid_serial_in_directory collects serials that belong to no present entry of
 * disk_array_list. clear_lists resets both archive lists. Only names of the form prefix, serial
 * and 14-digit timestamp count, each listing replaces the earlier one, and a failed listing leaves
 * the lists empty. SetUp resets archives and disk_array_list and creates an empty rawdata.
 */
#include "archive/archive_list.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "archive/archive_sort.h"
#include "discovery/environment.h"
#include "support/unit_test.h"

namespace {

class ArchiveListTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    // clear_lists leaves invalid_serial_list alone, hence the separate clear.
    clear_lists(archives);
    disk_array_list = DiskArrayList();
    archives.invalid_serial_list.clear();
    std::filesystem::create_directory("rawdata");
  }
  void touch(const std::string& name) { write_file("rawdata/" + name, ""); }
};

// The zip of serial's generation n, as a collection names it.
std::string zip(const std::string& serial, int n) {
  // n is zero-padded to four digits after "2026121209", so zip("41", 7) is
  // "RIZAvazuve_41_20261212090007.zip". n may have at most four digits.
  std::string digits = std::to_string(n);
  return "RIZAvazuve_" + serial + "_2026121209" + std::string(4 - digits.size(), '0') + digits +
         ".zip";
}

TEST_F(ArchiveListTest, OnlyTheCollectionsOwnNamesAreListedAndCut) {
  touch("RIZAvazuve_412345_20261212090307.zip");
  // The serial may hold letters, and the timestamp has exactly 14 digits.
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
  ASSERT_EQ(archives.rawdata_log_list.entries.size(), 2u);
  const ArchiveEntry& first = archives.rawdata_log_list.entries[0];
  const ArchiveEntry& second = archives.rawdata_log_list.entries[1];
  EXPECT_EQ(first.filename, "RIZAvazuve_412345_20261212090307.zip");
  EXPECT_EQ(first.serial, "412345");
  EXPECT_EQ(first.timestamp, "20261212090307");
  EXPECT_EQ(second.serial, "AB12cd");
  EXPECT_TRUE(logged(" DEBUG: [openv check ] 摘出文字列3: 20261212090307"));
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] 収集したログの名前ではないため対象外:old_412345_notes.zip"));
  // With no array monitored, both serials are invalid.
  ASSERT_TRUE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
  EXPECT_EQ(archives.invalid_serial_list.size(), 2u);
}

// A second listing after archives went away must not keep their entries.
TEST_F(ArchiveListTest, EachListingStartsFromAnEmptyList) {
  for (int n = 1; n <= 3; ++n) {
    touch(zip("41", n));
  }
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kReleaseList));
  ASSERT_EQ(archives.release_log_list.count, 3);
  // After two archives are removed, the second listing holds only the remaining one, replacing the
  // earlier entries rather than adding to them.
  std::filesystem::remove("rawdata/" + zip("41", 1));
  std::filesystem::remove("rawdata/" + zip("41", 3));
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kReleaseList));
  EXPECT_EQ(archives.release_log_list.count, 1);
  ASSERT_EQ(archives.release_log_list.entries.size(), 1u);
  EXPECT_EQ(archives.release_log_list.entries[0].filename, zip("41", 2));
}

TEST_F(ArchiveListTest, OnlyZipFilesAreListedAndFoldersAreCountedOnly) {
  touch(zip("41", 1));
  touch("RIZAvazuve_41_20261212090001.end");
  // A folder named like a zip is counted but gets no entry, which is logged. The .end file is not
  // counted at all, and rawdata_log_list is untouched because the release list was chosen.
  std::filesystem::create_directory("rawdata/" + zip("41", 2));
  ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kReleaseList));
  EXPECT_EQ(archives.release_log_list.count, 2);
  EXPECT_EQ(archives.rawdata_log_list.count, 0);
  ASSERT_EQ(archives.release_log_list.entries.size(), 1u);
  EXPECT_EQ(archives.release_log_list.entries[0].filename, zip("41", 1));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] ファイルが引っかからない"));
}

TEST_F(ArchiveListTest, MissingOrEmptyFolderIsAnEmptyListing) {
  // release is missing and rawdata is empty. Both end with errno 2, are treated as empty listings
  // and return true.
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
TEST_F(ArchiveListTest, FailedEnumerationLeavesEmptyLists) {
  archives.rawdata_log_list.count = 7;
  archives.rawdata_log_list.entries.push_back({zip("41", 1), "41", ""});
  archives.invalid_serial_list = {"41"};
  // errno 13 makes both functions fail and clears the stale count, entries and serials set above.
  // The ERROR follows the errno line.
  fake.failing_listings["rawdata/*.zip"] = 13;
  EXPECT_FALSE(get_filename_in_directory(archives, "rawdata", kRawdataList));
  EXPECT_FALSE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
  EXPECT_EQ(archives.rawdata_log_list.count, 0);
  EXPECT_TRUE(archives.rawdata_log_list.entries.empty());
  EXPECT_TRUE(archives.invalid_serial_list.empty());
  EXPECT_EQ(log_lines()[1], " ERROR: [openv check ] _findfirst()が異常終了した");
}

// Beyond the bound a listing stops, and the folder is named in one WARN per pass.
TEST_F(ArchiveListTest, ABoundedListingNamesTheCrowdedFolderOnce) {
  // The bound plus one archives, each of its own serial, so every one is listed and is also an
  // invalid serial.
  for (int i = 0; i <= kArchiveListBound; ++i) {
    touch(zip(std::to_string(i), 1));
  }
  const std::string warning =
      " WARN : [openv check ] アーカイブが多すぎるため、先頭の10000件だけを扱う:rawdata";
  for (int listing = 0; listing < 2; ++listing) {
    ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kRawdataList));
    EXPECT_EQ(archives.rawdata_log_list.count, kArchiveListBound);
    EXPECT_EQ(archives.rawdata_log_list.entries.size(), size_t{kArchiveListBound});
    ASSERT_TRUE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
    EXPECT_EQ(archives.invalid_serial_list.size(), size_t{kArchiveListBound});
    // Cleared so the second pass's serial count is its own.
    archives.invalid_serial_list.clear();
  }
  auto lines = log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1);
}

TEST_F(ArchiveListTest, InvalidSerialsAreThoseOfNoPresentArrayEachOnce) {
  touch(zip("41", 1));
  touch(zip("41", 2));
  touch(zip("77", 1));
  touch(zip("88", 1));
  touch("noserial.zip");
  std::filesystem::create_directory("rawdata/" + zip("99", 1));
  // Slot 3 has list_number 4 and so protects 77. Slot 5 has list_number 0 and protects nothing.
  // noserial.zip and the folder give no serial, and 41 appears once despite two archives.
  disk_array_list[3].list_number = 4;
  disk_array_list[3].serial_number = "77";
  disk_array_list[5].serial_number = "88";  // an empty slot protects nothing
  ASSERT_TRUE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
  std::vector<std::string> found = archives.invalid_serial_list;
  // Sorted because the listing order is the platform's.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"41", "88"}));
}

TEST_F(ArchiveListTest, ClearListsEmptiesBothArchiveLists) {
  // clear_lists empties both archive lists but keeps invalid_serial_list.
  archives.rawdata_log_list.count = 3;
  archives.rawdata_log_list.entries.push_back({"a.zip", "a", "b"});
  archives.release_log_list.entries.push_back({"b.zip", "x", ""});
  archives.invalid_serial_list = {"x"};
  clear_lists(archives);
  EXPECT_EQ(archives.rawdata_log_list.count, 0);
  EXPECT_TRUE(archives.rawdata_log_list.entries.empty());
  EXPECT_TRUE(archives.release_log_list.entries.empty());
  EXPECT_EQ(archives.invalid_serial_list.size(), 1u);
}

// The listing of absent serials counts in its lines the next free position of its list, whatever
// the platform's order: archives of a serial still present, or of one already taken, leave it.
TEST_F(ArchiveListTest, TheInvalidSerialListingCountsItsNextFreePosition) {
  // Slot 0 monitors 41, so 77 and 88 are the absent serials.
  disk_array_list[0].list_number = 1;
  disk_array_list[0].serial_number = "41";
  for (auto [serial, n] : {std::pair{"41", 1}, {"41", 2}, {"77", 1}, {"77", 2}, {"88", 1}}) {
    touch(zip(serial, n));
  }
  ASSERT_TRUE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
  std::set<std::string> taken;
  int lines = 0;
  for (const std::string& line : log_lines()) {
    size_t at = line.find("filename : RIZAvazuve_");
    if (at == std::string::npos) {
      continue;
    }
    ++lines;
    // The offset 22 is the length of "filename : RIZAvazuve_", and every serial here has two
    // characters.
    std::string serial = line.substr(at + 22, 2);
    // The number after the last colon must be the position after the serials already taken.
    // Archives of 41, or a second archive of 77, leave it unchanged.
    EXPECT_EQ(line.substr(line.rfind(':') + 1), std::to_string(taken.size() + 1)) << line;
    if (serial != "41") {
      taken.insert(serial);
    }
  }
  EXPECT_EQ(lines, 5);
  EXPECT_EQ(taken.size(), 2u);
}

}  // namespace
