/*
 * Checks that write_log formats each line as time stamp, level word, category tag and message,
 * drops levels below log_output_level, appends to an existing log, and loses lines silently when
 * the log cannot be opened; also checks get_timestamp's two forms. log_lines gives the log's lines
 * without their time stamps, as the expected texts show.
 */
#include "log/log.h"

#include "support/unit_test.h"

namespace {

class WriteLogTest : public UnitTest {};

TEST_F(WriteLogTest, EachLineHasTimeStampLevelWordTagAndMessageEndedByCrLf) {
  write_log(INFO, openv_check, "Zedrinストレージ ログ収集モジュールが起動した。");
  EXPECT_EQ(read_file("ZIVO_WATCH_EXEC_for_k.log"),
            "2026/12/12 09:03:07 INFO : [openv check ] "
            "Zedrinストレージ ログ収集モジュールが起動した。\r\n");
}

// Level words are padded to five characters and tags to twelve inside the brackets; unknown levels
// (6, 255) print UNDEF and unknown categories (0, 4, 255) print "unknown func".
TEST_F(WriteLogTest, LevelWordsAndCategoryTags) {
  struct Case {
    uint8_t level;
    uint8_t category;
    const char* line;
  };
  const Case cases[] = {
      {TRACE, ssh_control, " TRACE: [ssh control ] m"},
      {DEBUG, openv_check, " DEBUG: [openv check ] m"},
      {INFO, storage_ope, " INFO : [storage ope ] m"},
      {WARN, 0, " WARN : [unknown func] m"},
      {ERROR, 4, " ERROR: [unknown func] m"},
      {6, openv_check, " UNDEF: [openv check ] m"},
      {255, 255, " UNDEF: [unknown func] m"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    write_log(c.level, c.category, "m");
    expected.push_back(c.line);
  }
  EXPECT_EQ(log_lines(), expected);
}

// At threshold WARN, levels 0 and INFO are dropped, WARN is kept because it is equal, and 9 is
// kept as UNDEF because it is higher.
TEST_F(WriteLogTest, ThresholdDropsLowerLevelsAndKeepsEqualOnes) {
  log_output_level = WARN;
  write_log(0, openv_check, "zero");
  write_log(INFO, openv_check, "info");
  write_log(WARN, openv_check, "warn");
  write_log(9, openv_check, "undefined");
  EXPECT_EQ(log_lines(), (std::vector<std::string>{" WARN : [openv check ] warn",
                                                   " UNDEF: [openv check ] undefined"}));
}

// The embedded LF reaches the file as CR LF with nothing before "second", and an empty message
// still gets its whole prefix.
TEST_F(WriteLogTest, EmbeddedLineBreaksAndEmptyMessagesAreWrittenAsGiven) {
  write_log(DEBUG, openv_check, "first\nsecond");
  write_log(DEBUG, openv_check, "");
  EXPECT_EQ(read_file("ZIVO_WATCH_EXEC_for_k.log"),
            "2026/12/12 09:03:07 DEBUG: [openv check ] first\r\nsecond\r\n"
            "2026/12/12 09:03:07 DEBUG: [openv check ] \r\n");
}

// open_exec_log on an existing file keeps the "earlier run" line, so the new line is the second.
TEST_F(WriteLogTest, LinesAreAppendedToWhatEarlierRunsWrote) {
  write_file("ZIVO_WATCH_EXEC_for_k.log", "earlier run\r\n");
  open_exec_log("ZIVO_WATCH_EXEC_for_k.log");
  write_log(INFO, openv_check, "this run");
  EXPECT_EQ(log_lines().size(), 2u);
  EXPECT_EQ(log_lines()[1], " INFO : [openv check ] this run");
}

// The folder is missing, so opening fails; write_log then drops the line and creates no folder.
TEST_F(WriteLogTest, LogThatCannotBeOpenedDropsLinesSilently) {
  open_exec_log("no_such_folder/ZIVO_WATCH_EXEC_for_k.log");
  write_log(ERROR, openv_check, "lost");
  EXPECT_FALSE(exists("no_such_folder"));
}

class TimestampTest : public UnitTest {};

// get_timestamp(true) drops the separators.
TEST_F(TimestampTest, BothFormsPadEveryFieldButTheYear) {
  fake.set_clock(2022, 5, 1, 0, 5, 9);
  EXPECT_EQ(get_timestamp(false), "2022/05/01 00:05:09");
  EXPECT_EQ(get_timestamp(true), "20220501000509");
}

// A failed clock conversion gives 1900-01-01 00:00:00 in both forms.
TEST_F(TimestampTest, FailedConversionGivesTheFixedTexts) {
  fake.clock_broken = true;
  EXPECT_EQ(get_timestamp(false), "1900/01/01 00:00:00");
  EXPECT_EQ(get_timestamp(true), "19000101000000");
}

}  // namespace
