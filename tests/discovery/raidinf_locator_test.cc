/*
 * Checks how locate_raidinf finds the folder of raidinf.exe and keeps search_file_for_k.ini up to
 * date. The tests script the fake's command results: where /r searches the folder named by the
 * ini's info_raidinf_exe entry, or the default folder when the entry is missing, doubled or
 * unusable. When these searches find nothing, a volume scan runs where /R over the NTFS drives.
 * fake.commands records what ran in order and fake.pauses the waits between attempts. When the
 * tool is found elsewhere than the entry says, the ini is rewritten to name that folder; when
 * every search fails, locate_raidinf returns false and the ini stays as it was.
 */
#include "discovery/raidinf_locator.h"

#include <filesystem>

#include "discovery/environment.h"
#include "support/unit_test.h"

namespace {

// The volume scan: diskpart lists the volumes, find keeps the NTFS lines, and the for loop runs
// where /R from the root of the drive letter taken as each line's third token.
const char* const kVolumeScan =
    "for /F \"tokens=3-10\" %I in ('echo list volume ^| diskpart ^| find \"NTFS\"') do (where /R "
    "%I:\\ raidinf.exe)";
// Must equal search_of(kDefaultRaidinfFolder), since SetUp scripts the default search through
// search_of while tests compare against this string.
const char* const kDefaultSearch = "where /r \"C:\\Program Files (x86)\\raidinf\" raidinf.exe";

std::string search_of(const std::string& folder) {
  return "where /r \"" + folder + "\" raidinf.exe";
}

// Imitates the scan's console output: cmd echoes a where command per drive after a prompt, and the
// found paths follow one per line, so locate_raidinf sees its hits among echoed command lines.
std::string scan_output(const std::vector<std::string>& hits) {
  std::string output =
      "\n\\work>(where /R C:\\ raidinf.exe )\n\n\\work>(where /R D:\\ raidinf.exe )\n";
  for (const std::string& hit : hits) {
    output += hit + "\n";
  }
  return output;
}

class RaidinfLocatorTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    raidinf_folder.clear();
    // Scripts the default folder as holding the tool, so a test that does not override it finds
    // raidinf.exe there.
    found_in(kDefaultRaidinfFolder);
  }
  // The search of folder prints the tool in it, as where does.
  void found_in(const std::string& folder) {
    fake.script(search_of(folder), folder + "\\raidinf.exe\n");
  }
  // The exact bytes expected after a rewrite: a header comment line and the entry, both ended by
  // CRLF, whatever line ends the old file had.
  static std::string rewritten(const std::string& folder) {
    return "# Storage LOG Collect search file\r\ninfo_raidinf_exe=" + folder + "\r\n";
  }
};

// The entry's folder holds the tool, so its search is the only command run and the ini, with its
// own comment line, is left byte for byte.
TEST_F(RaidinfLocatorTest, RememberedFolderIsSearchedOnceAndKept) {
  const std::string file = "# where raidinf is\r\ninfo_raidinf_exe=E:\\vendor\\raidinf\r\n";
  write_file("search_file_for_k.ini", file);
  found_in("E:\\vendor\\raidinf");
  EXPECT_TRUE(locate_raidinf(raidinf_folder));
  EXPECT_EQ(raidinf_folder, "E:\\vendor\\raidinf");
  EXPECT_EQ(fake.commands, std::vector<std::string>{search_of("E:\\vendor\\raidinf")});
  EXPECT_EQ(read_file("search_file_for_k.ini"), file);
  EXPECT_TRUE(logged(" DEBUG: [openv check ] raidinf.exeの検索成功 RET:EXERET/1:0"));
}

TEST_F(RaidinfLocatorTest, NoneOrSeveralEntriesFallBackToTheDefaultAndRewrite) {
  // Two entries count as none: either content ends in the default search and a rewrite naming the
  // default folder.
  for (const char* content : {"info_raidinf_exe=A:\\x\ninfo_raidinf_exe=B:\\y\n", "nothing\n"}) {
    write_file("search_file_for_k.ini", content);
    EXPECT_TRUE(locate_raidinf(raidinf_folder)) << content;
    EXPECT_EQ(fake.commands.back(), kDefaultSearch);
    EXPECT_EQ(read_file("search_file_for_k.ini"), rewritten(kDefaultRaidinfFolder));
  }
}

// The search runs on the value =C:\old taken from the commented line and is scripted to fail with
// status 1; after four pauses the scan finds one raidinf.exe on D:, whose folder is returned and
// written into the ini. The counter 1/4 means one entry and four failed searches.
TEST_F(RaidinfLocatorTest, CommentedEntryStillCountsAndItsValueFailsUntilTheScanFindsTheTool) {
  write_file("search_file_for_k.ini", "#info_raidinf_exe=C:\\old\n");
  fake.script(search_of("=C:\\old"), "", 1);
  fake.script(kVolumeScan, scan_output({"D:\\tools\\raidinf\\raidinf.exe"}), 0);
  EXPECT_TRUE(locate_raidinf(raidinf_folder));
  EXPECT_EQ(raidinf_folder, "D:\\tools\\raidinf");
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_EQ(read_file("search_file_for_k.ini"), rewritten("D:\\tools\\raidinf"));
  EXPECT_TRUE(
      logged(" DEBUG: [storage ope ] search_file_for_k.iniまたは既定値からraidinf.exeの存在が"
             "確認できないため、検索開始.flag/retry coount : 1/4"));
  EXPECT_TRUE(logged(" WARN : [openv check ] raidinf.exeの検索が失敗 RET:EXERET/1:1"));
}

// No ini: the four pauses are the read attempts on it; the default folder still supplies the tool,
// and since it is where the default says, no file is created.
TEST_F(RaidinfLocatorTest, MissingFileSearchesTheDefaultWithoutCreatingTheFile) {
  EXPECT_TRUE(locate_raidinf(raidinf_folder));
  EXPECT_EQ(raidinf_folder, kDefaultRaidinfFolder);
  EXPECT_FALSE(exists("search_file_for_k.ini"));
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_TRUE(logged(
      " ERROR: [openv check ] ログ収集情報確認ファイル(search_file_for_k.ini)の読み込み不可"));
}

// With no ini and the tool found only by the scan, the ini is created naming D:\raidinf.
TEST_F(RaidinfLocatorTest, MissingFileAndToolOnAnotherDriveCreatesTheFile) {
  fake.script(kDefaultSearch, "", 1);
  fake.script(kVolumeScan, scan_output({"D:\\raidinf\\raidinf.exe"}));
  EXPECT_TRUE(locate_raidinf(raidinf_folder));
  EXPECT_EQ(read_file("search_file_for_k.ini"), rewritten("D:\\raidinf"));
}

TEST_F(RaidinfLocatorTest, ScanFailures) {
  write_file("search_file_for_k.ini", "info_raidinf_exe=C:\\gone\n");
  fake.script(search_of("C:\\gone"), "", 1);
  // hits are the paths the scan prints, started says whether the scan command starts at all, and
  // error is the line the log file must end with.
  struct Case {
    std::vector<std::string> hits;
    bool started;
    std::string error;
  };
  const Case cases[] = {
      // the cause after it names where the program looked
      {{},
       true,
       " ERROR: [storage ope ] "
       "原因:raidinf.exeが見つからない。(探したフォルダ:C:\\gone、NTFSの各ドライ"
       "ブ。raidinf.exeのフォルダをsearch_file_for_k.iniのinfo_raidinf_exe=に書くこと)"},
      {{"C:\\a\\raidinf.exe", "D:\\b\\raidinf.exe"},
       true,
       " ERROR: [storage ope ] raidinf.exeが複数検出:\nC:\\a\\raidinf.exe\nD:\\b\\raidinf.exe\n"},
      {{}, false, " ERROR: [storage ope ] raidinf.exeの再検索失敗 RET:0"},
  };
  for (const Case& c : cases) {
    clear_log();
    if (c.started) {
      fake.script(kVolumeScan, scan_output(c.hits), 1);
    } else {
      // The scan cannot start, so its failure is logged with RET:0 rather than a command status.
      fake.script_not_started(kVolumeScan);
    }
    EXPECT_FALSE(locate_raidinf(raidinf_folder));
    // The ERROR saying the tool does not exist appears only when the scan ran and printed no path.
    EXPECT_EQ(c.hits.empty() && c.started,
              logged(" ERROR: [storage ope ] raidinf.exeが存在しない"));
    std::string log = read_file("ZIVO_WATCH_EXEC_for_k.log");
    std::string expected = c.error;
    // The log file ends lines with CRLF: each \n of the expected text becomes \r\n, and the next
    // search starts at at + 2, past the inserted pair, so the same \n is not found again. For
    // "x\nC:" the \n at 1 becomes \r\n and the search resumes at 3.
    for (size_t at = expected.find('\n'); at != std::string::npos;
         at = expected.find('\n', at + 2)) {
      expected.replace(at, 1, "\r\n");
    }
    // The last expected.size() + 2 bytes of the log must be the message and its CRLF, so nothing
    // is written after it.
    EXPECT_EQ(log.substr(log.size() - expected.size() - 2), expected + "\r\n");
    // A failed search leaves the ini untouched.
    EXPECT_EQ(read_file("search_file_for_k.ini"), "info_raidinf_exe=C:\\gone\n");
  }
}

// The new file is written beside the old one and renamed into place: a rewrite that fails at
// either step leaves the old file as it was, and the tool is used all the same.
TEST_F(RaidinfLocatorTest, ARewriteThatFailsLeavesTheFileAsItWas) {
  const std::string file = "info_raidinf_exe=A:\\x\ninfo_raidinf_exe=B:\\y\n";
  write_file("search_file_for_k.ini", file);
  // A directory with the temporary file's name makes writing the new file fail with errno 21.
  std::filesystem::create_directory("search_file_for_k.ini.new");
  EXPECT_TRUE(locate_raidinf(raidinf_folder));
  EXPECT_EQ(raidinf_folder, kDefaultRaidinfFolder);
  EXPECT_TRUE(
      logged(" WARN : [openv check ] リトライ回数:4 / search_file_for_k.iniの読み込みに失敗した。"
             "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)(errno:21 Is a directory)"));
  EXPECT_TRUE(logged(" ERROR: [openv check ] ファイルの読み込み不可"));
  EXPECT_EQ(log_lines().back(),
            " ERROR: [openv check ] 原因:search_file_for_k.ini.newに書き込めない。"
            "(errno:21 Is a directory)");
  EXPECT_EQ(read_file("search_file_for_k.ini"), file);

  std::filesystem::remove("search_file_for_k.ini.new");
  // The second round lets the write succeed and fails the rename with errno 13 instead; the
  // leftover .new file is removed.
  fake.failing_renames["search_file_for_k.ini"] = 13;
  clear_log();
  EXPECT_TRUE(locate_raidinf(raidinf_folder));
  EXPECT_EQ(log_lines().back(),
            " ERROR: [openv check ] search_file_for_k.iniの置き換えに失敗した。[errno:13]");
  EXPECT_EQ(read_file("search_file_for_k.ini"), file);
  EXPECT_FALSE(exists("search_file_for_k.ini.new"));
}

// where /r also finds the tool in a sub-folder of the remembered one: the tool is called where it
// was found, and the file remembers that folder.
TEST_F(RaidinfLocatorTest, AToolInASubFolderIsCalledWhereItLies) {
  write_file("search_file_for_k.ini", "info_raidinf_exe=E:\\vendor\n");
  // Two hits in sub-folders: the first is taken and its name is matched without regard to case,
  // whereas two hits from the volume scan fail (see ScanFailures).
  fake.script(search_of("E:\\vendor"),
              "E:\\vendor\\v2\\RAIDINF.EXE\nE:\\vendor\\old\\raidinf.exe\n");
  EXPECT_TRUE(locate_raidinf(raidinf_folder));
  EXPECT_EQ(raidinf_folder, "E:\\vendor\\v2");
  EXPECT_EQ(read_file("search_file_for_k.ini"), rewritten("E:\\vendor\\v2"));
}

// A remembered folder that cannot be put into a command line is not searched.
TEST_F(RaidinfLocatorTest, AFolderThatQuotingCannotCarryIsNotSearched) {
  // The double quote in the value would close the quoted folder of the where command, so the
  // default folder is searched first and the ini rewritten to it.
  write_file("search_file_for_k.ini", "info_raidinf_exe=C:\\x\" & echo pwned & \"\n");
  EXPECT_TRUE(locate_raidinf(raidinf_folder));
  EXPECT_EQ(fake.commands.front(), kDefaultSearch);
  EXPECT_EQ(read_file("search_file_for_k.ini"), rewritten(kDefaultRaidinfFolder));
}

// The scan's counter line: the entries the file holds (an unusable one among them) and the
// searches that failed, as many as there were.
TEST_F(RaidinfLocatorTest, TheScanCountsTheEntriesFoundAndTheSearchesFailed) {
  const std::string counter =
      " DEBUG: [storage ope ] search_file_for_k.iniまたは既定値からraidinf.exeの存在が"
      "確認できないため、検索開始.flag/retry coount : ";
  struct Case {
    const char* file;
    int search_status;
    const char* counted;
  };
  // An unusable entry still counts as one entry, and the default search failing with status 1 adds
  // four failed searches; a search that ends with status 0 and no output adds none, yet the scan
  // still runs.
  const Case cases[] = {
      {"info_raidinf_exe=C:\\x\" & echo pwned & \"\n", 1, "1/4"},  // the default searched
      {"info_raidinf_exe=C:\\old\n", 0, "1/0"},  // a search that ended 0 and found nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    clear_log();
    write_file("search_file_for_k.ini", c.file);
    fake.script(kDefaultSearch, "", c.search_status);
    // Both searches get the same status, so each case sees it whichever folder it searches.
    fake.script(search_of("C:\\old"), "", c.search_status);
    fake.script(kVolumeScan, scan_output({"D:\\tools\\raidinf\\raidinf.exe"}), 0);
    EXPECT_TRUE(locate_raidinf(raidinf_folder));
    EXPECT_TRUE(logged(counter + c.counted));
  }
}

}  // namespace
