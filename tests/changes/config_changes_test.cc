// The change report on the fake platform: the earlier archives laid out as empty files, 7-Zip's
// listing and extraction scripted.
#include "changes/config_changes.h"

#include <filesystem>

#include "changes/ignore_patterns.h"
#include "log/pass_event.h"
#include "support/unit_test.h"

namespace {

// The working folder of the current collection, written with backslashes as the code under test
// takes it; the configinfo file and the report both lie inside it.
const std::string kWork = "rawdata\\RIZAvazuve_412341_20261214010000";
const std::string kConfiginfo = kWork + "\\412341_20261214010001_configinfo.txt";
const std::string kReport = kWork + "\\configinfo_changes.txt";
const std::string kPrevious = "412341_20261213010001_configinfo.txt";

// 7-Zip's technical listing of an archive that holds the previous configinfo file.
std::string listing(const std::string& archive) {
  // The listing holds two entries, K-series.txt first, so the extraction scripted below names
  // kPrevious and not the first entry; the archive's path appears twice, in the header and as the
  // archive's own Path.
  return "\n7-Zip (a) [64] 16.02\n\nListing archive: " + archive + "\n\n--\nPath = " + archive +
         "\nType = zip\n\n----------\nPath = K-series.txt\nSize = 0\n\nPath = " + kPrevious +
         "\nSize = 20\n\n";
}

// The fake platform answers only a command that matches character for character, so a change to
// the switches or the quoting here breaks every case that uses it.
std::string list_command(const std::string& archive) {
  return "7za.exe l -slt \"" + archive + "\"";
}

// With e -so the extracted file goes to standard output, so the scripted output of this command
// stands for the previous configinfo file's content.
std::string extract_command(const std::string& archive) {
  return "7za.exe e -so \"" + archive + "\" \"" + kPrevious + "\"";
}

class ConfigChangesTest : public UnitTest {
 protected:
  // TheReportByWhatCameBefore calls SetUp again for each case after removing the folders;
  // forget_pass_event drops the event of an earlier case, so pass_event_kind(0) reads only this
  // collection's. The folder name set here is the one the event text names.
  void SetUp() override {
    UnitTest::SetUp();
    forget_pass_event();
    std::filesystem::create_directories("rawdata/RIZAvazuve_412341_20261214010000");
    std::filesystem::create_directories("release");
    disk_array_list[0].folder_name = "410001";
  }

  // An earlier archive in folder whose configinfo file holds previous.
  void earlier(const std::string& archive, const std::string& previous, int status = 0) {
    // The archive is an empty file: its presence in the folder is what counts, while its listing
    // and its content come from the scripts.
    write_file(std::filesystem::path(archive).generic_string(), "");
    std::string windows = archive;
    // Scripts are keyed by the backslashed path the code puts into its commands, so the slashes
    // used to create the file are turned into backslashes.
    std::replace(windows.begin(), windows.end(), '/', '\\');
    // A nonzero status makes the listing fail, as in the case of the damaged newest archive.
    fake.script(list_command(windows), listing(windows), status);
    fake.script(extract_command(windows), previous);
  }

  // It returns what collect_config_changes returns, false in the last test where the report could
  // not be written.
  bool collect(const std::string& current) {
    write_file("rawdata/RIZAvazuve_412341_20261214010000/412341_20261214010001_configinfo.txt",
               current);
    return collect_config_changes({environment, disk_array_list[0], nullptr,
                                   CheckedSerial::check("412341"), kWork, kConfiginfo});
  }

  std::string report() const {
    return read_file("rawdata/RIZAvazuve_412341_20261214010000/configinfo_changes.txt");
  }

  bool wrote_error() const {
    for (const std::string& line : log_lines()) {
      // rfind from position 0 checks only the start of the line, so any line that begins with "
      // ERROR" counts.
      if (line.rfind(" ERROR", 0) == 0) {
        return true;
      }
    }
    return false;
  }
};

// kBefore and kAfter differ only in their fourth line, CL2-A FIBRE against CL3-A ISCSI, so kDiff
// is one hunk over all five lines with one removal and one addition; the blank fifth line shows as
// a space before CRLF.
const std::string kBefore = "[raidcom get port]\r\nPORT TYPE\r\nCL1-A FIBRE\r\nCL2-A FIBRE\r\n\r\n";
const std::string kAfter = "[raidcom get port]\r\nPORT TYPE\r\nCL1-A FIBRE\r\nCL3-A ISCSI\r\n\r\n";
const std::string kDiff =
    "--- 412341_20261213010001_configinfo.txt\r\n"
    "+++ 412341_20261214010001_configinfo.txt\r\n"
    "@@ -1,5 +1,5 @@\r\n"
    " [raidcom get port]\r\n"
    " PORT TYPE\r\n"
    " CL1-A FIBRE\r\n"
    "-CL2-A FIBRE\r\n"
    "+CL3-A ISCSI\r\n"
    " \r\n";

struct Earlier {
  const char* archive;
  std::string configinfo;
  int status;  // of 7-Zip's listing
};

// What the report, the log and the event entry say, by what came before: the newest earlier
// archive of the serial (rawdata's or release's), one that 7-Zip cannot read, none at all.
TEST_F(ConfigChangesTest, TheReportByWhatCameBefore) {
  struct Case {
    const char* name;
    std::vector<Earlier> lay_out;
    const char* current;
    std::string report;
    std::string info;
    PassEventKind kind;
    const char* warn = nullptr;
  };
  const std::string header = "構成の変更の報告(シリアル番号:412341)\r\n";
  // The cases show the choice of archive: the newest earlier stamp of the serial, rawdata's before
  // release's at the same stamp, another serial (412342) and a later stamp (20261215) passed over,
  // and an archive whose listing fails (status 2) skipped with a WARN for the next older one.
  const Case cases[] = {
      {"the previous published in release",
       {{"release/RIZAvazuve_412341_20261213010000.zip", kBefore, 0},
        {"release/RIZAvazuve_412341_20261212010000.zip", "older\r\n", 0}},
       kAfter.c_str(),
       header + "前回のアーカイブ:release\\RIZAvazuve_412341_20261213010000.zip\r\n" + kDiff,
       "構成の変更:前回の収集(release\\RIZAvazuve_412341_20261213010000.zip)から追加1行、削除1行。",
       PassEventKind::kConfigurationChanged},
      {"rawdata's copy before release's, other serials and later stamps left alone",
       {{"release/RIZAvazuve_412341_20261213010000.zip", "other\r\n", 0},
        {"rawdata/RIZAvazuve_412341_20261213010000.zip", kBefore, 0},
        {"rawdata/RIZAvazuve_412342_20261213020000.zip", "other\r\n", 0},
        {"rawdata/RIZAvazuve_412341_20261215010000.zip", "other\r\n", 0}},
       kAfter.c_str(),
       header + "前回のアーカイブ:rawdata\\RIZAvazuve_412341_20261213010000.zip\r\n" + kDiff,
       "構成の変更:前回の収集(rawdata\\RIZAvazuve_412341_20261213010000.zip)から追加1行、削除1行。",
       PassEventKind::kConfigurationChanged},
      {"the newest damaged, the one before it read",
       {{"rawdata/RIZAvazuve_412341_20261213010000.zip", "", 2},
        {"rawdata/RIZAvazuve_412341_20261212010000.zip", kBefore, 0}},
       kAfter.c_str(),
       header + "前回のアーカイブ:rawdata\\RIZAvazuve_412341_20261212010000.zip\r\n" + kDiff,
       "構成の変更:前回の収集(rawdata\\RIZAvazuve_412341_20261212010000.zip)から追加1行、削除1行。",
       PassEventKind::kConfigurationChanged,
       "前回の収集のアーカイブの一覧に失敗した。(rawdata\\RIZAvazuve_412341_20261213010000.zip)"
       " RET:EXERET/1:2"},
      {"no change, line ends and trailing blanks aside",
       {{"release/RIZAvazuve_412341_20261213010000.zip", kBefore, 0}},
       "[raidcom get port]\nPORT TYPE  \nCL1-A FIBRE\t\nCL2-A FIBRE\n\n",
       header + "前回のアーカイブ:release\\RIZAvazuve_412341_20261213010000.zip\r\n"
                "前回の収集から構成の変更はない。\r\n",
       "構成の変更:前回の収集から構成の変更はない。(release\\RIZAvazuve_412341_20261213010000.zip)",
       PassEventKind::kInformation},
      {"the first collection",
       {},
       kAfter.c_str(),
       header +
           "比較できる前回の収集がない:rawdataにもreleaseにも、この装置の前回の収集のアーカイブ"
           "がない。\r\n",
       "構成の変更:比較できる前回の収集がない:rawdataにもreleaseにも、この装置の前回の収集の"
       "アーカイブがない。",
       PassEventKind::kInformation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("release");
    std::filesystem::remove_all("rawdata");
    // Removing the folders and calling SetUp again lets each case start from nothing; clear_log
    // then drops SetUp's own lines.
    SetUp();
    clear_log();
    for (const Earlier& archive : c.lay_out) {
      earlier(archive.archive, archive.configinfo, archive.status);
    }
    EXPECT_TRUE(collect(c.current));
    EXPECT_EQ(report(), c.report);
    EXPECT_TRUE(logged(" INFO : [openv check ] " + c.info));
    EXPECT_FALSE(wrote_error());
    // The kind is kConfigurationChanged only when lines differ; no change and no earlier archive
    // both give kInformation.
    EXPECT_EQ(pass_event_kind(0), c.kind);
    EXPECT_TRUE(c.warn == nullptr || logged(std::string(" WARN : [openv check ] ") + c.warn));
  }
}

// The event entry names each array whose configuration changed, with its counts.
TEST_F(ConfigChangesTest, TheEntryNamesTheChangedArray) {
  earlier("release/RIZAvazuve_412341_20261213010000.zip", kBefore);
  // One line more than kAfter, so against kBefore the counts are two added and one removed.
  EXPECT_TRUE(collect(kAfter + "CL4-A FIBRE\r\n"));
  EXPECT_NE(pass_event_text(0, "log").find(
                "構成が変わった装置:410001(シリアル番号:412341) 追加2行、削除1行"),
            std::string::npos);
}

// The operator's patterns leave lines out of both sides; a pattern that is too long is skipped with
// a WARN naming its line.
TEST_F(ConfigChangesTest, IgnorePatternsLeaveLinesOut) {
  write_file(kIgnorePatternsFile, "# the ports\r\n*FIBRE\r\nCL?-A ISCSI\r\n" +
                                      std::string(kMaxPatternLength + 1, '*') + "\r\n");
  earlier("release/RIZAvazuve_412341_20261213010000.zip", kBefore);
  EXPECT_TRUE(collect(kAfter));
  EXPECT_EQ(report(),
            "構成の変更の報告(シリアル番号:412341)\r\n"
            "前回のアーカイブ:release\\RIZAvazuve_412341_20261213010000.zip\r\n"
            "比較しない行(config_changes_ignore_for_k.txt):前回2行、今回2行\r\n"
            "前回の収集から構成の変更はない。\r\n");
  EXPECT_TRUE(
      logged(" WARN : [openv check ] config_changes_ignore_for_k.txtの4行目は1000文字を"
             "超えるため、使わない。"));
  EXPECT_FALSE(wrote_error());
}

// The bounds: a configinfo file of too many lines is not compared, a long diff is cut with the
// count of the rest, and a report that cannot be written is removed. WARNs only, never an ERROR.
TEST_F(ConfigChangesTest, BoundsAndFailuresAreWarnings) {
  std::string many;
  // kMaxComparedLines + 1 lines, one over the bound, so the comparison is not made and the report
  // says why.
  for (size_t i = 0; i <= kMaxComparedLines; ++i) {
    many += "LDEV " + std::to_string(i) + "\r\n";
  }
  earlier("release/RIZAvazuve_412341_20261213010000.zip", kBefore);
  EXPECT_TRUE(collect(many));
  EXPECT_NE(report().find("今回のconfiginfoファイル(412341_20261214010001_configinfo.txt)が200000行"
                          "または64MiBを超えるため、比較しない。\r\n"),
            std::string::npos);
  EXPECT_TRUE(
      logged(" WARN : [openv check ] 構成の変更:今回のconfiginfoファイル"
             "(412341_20261214010001_configinfo.txt)が200000行または64MiBを超えるため、"
             "比較しない。"));

  std::string added;
  for (size_t i = 0; i < kMaxReportLines; ++i) {
    added += "LDEV " + std::to_string(i) + "\r\n";
  }
  // kMaxReportLines added lines make a diff longer than the report may hold; the newline count
  // checks where it is cut.
  EXPECT_TRUE(collect(kBefore + added));
  std::string text = report();
  EXPECT_NE(text.find("\r\n(差分はここまで。ほかに4行ある。)\r\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + 10000 + 1);

  // The fake platform takes only 100 bytes for the report, so writing it fails: collect returns
  // false, the part written is removed, and only WARNs are logged.
  fake.file_space[kReport] = 100;
  EXPECT_FALSE(collect(kAfter));
  EXPECT_FALSE(exists("rawdata/RIZAvazuve_412341_20261214010000/configinfo_changes.txt"));
  EXPECT_FALSE(wrote_error());
}

}  // namespace
