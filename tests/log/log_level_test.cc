#include "log/log_level.h"

#include <regex>

#include "log/log.h"
#include "support/unit_test.h"

namespace {

class ReadLogLevelTest : public UnitTest {};

TEST_F(ReadLogLevelTest, ValidSettingsIgnoreCaseBlanksAndTabs) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"level=trace", TRACE}, {"LEVEL=TRACE", TRACE}, {"Level = Debug", DEBUG},
      {"level=info", INFO},   {"level = warn", WARN}, {"\tlevel=\terror ", ERROR},
  };
  for (const auto& [content, level] : cases) {
    write_file("log_config_for_k.ini", content);
    EXPECT_EQ(read_log_level(), level) << content;
  }
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(ReadLogLevelTest, AnythingElseWarnsWithTheCleanedContentAndGivesInfo) {
  const std::pair<const char*, const char*> cases[] = {
      {"level=debug\n", "level=debug\n"},
      {"", ""},
      {"Level=Verbose", "level=verbose"},
      {"# comment\nlevel=info", "#comment\nlevel=info"},
  };
  for (const auto& [content, cleaned] : cases) {
    write_file("log_config_for_k.ini", content);
    EXPECT_EQ(read_log_level(), INFO) << content;
    std::string expected = std::string(
                               " WARN : [openv check ] "
                               "実行ログ設定ファイル(log_config.ini)の不正記述を検出した。"
                               "(記述内容:") +
                           cleaned + ")\n";
    std::string log = read_file("ZIVO_WATCH_EXEC_for_k.log");
    std::string last = log.substr(log.rfind(" WARN : "));
    EXPECT_EQ(last, std::regex_replace(expected, std::regex("\n"), "\r\n"));
  }
}

TEST_F(ReadLogLevelTest, CrLfInTheFileReadsAsLineFeed) {
  write_file("log_config_for_k.ini", "level=warn\r\n");
  EXPECT_EQ(read_log_level(), INFO);
  EXPECT_EQ(read_file("ZIVO_WATCH_EXEC_for_k.log").find("\r\r"), std::string::npos);
}

TEST_F(ReadLogLevelTest, MissingFileIsAnErrorWithTheStreamState) {
  EXPECT_EQ(read_log_level(), INFO);
  EXPECT_EQ(log_lines(),
            std::vector<std::string>{" ERROR: [openv check ] "
                                     "実行ログ設定ファイル(log_config.ini)の読み込みに失敗した。"
                                     "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)"});
}

TEST_F(ReadLogLevelTest, HugeFilesStayBounded) {
  write_file("log_config_for_k.ini", std::string(1 << 20, 'x'));
  EXPECT_EQ(read_log_level(), INFO);
  EXPECT_LT(read_file("ZIVO_WATCH_EXEC_for_k.log").size(), 8192u);
  // Blanks and tabs do not count towards the bound: they are not part of the setting.
  write_file("log_config_for_k.ini",
             std::string(1 << 20, ' ') + "level=Error" + std::string(9000, '\t'));
  EXPECT_EQ(read_log_level(), ERROR);
}

}  // namespace
