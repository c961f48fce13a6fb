#include "log/log_level.h"

#include "log/log.h"
#include "support/unit_test.h"

namespace {

class ReadLogLevelTest : public UnitTest {};

// As an editor saves it: case, blanks and tabs, a line break at the end (CR LF or LF) and a UTF-8
// byte-order mark before do not matter.
TEST_F(ReadLogLevelTest, ValidSettingsAsEditorsSaveThem) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"level=trace", TRACE},       {"LEVEL=TRACE", TRACE},
      {"Level = Debug", DEBUG},     {"level=info", INFO},
      {"level = warn", WARN},       {"\tlevel=\terror ", ERROR},
      {"level=debug\r\n", DEBUG},   {"level=debug\n\n", DEBUG},
      {"level=debug \r\n ", DEBUG}, {"\xEF\xBB\xBFlevel=debug\r\n", DEBUG},
  };
  for (const auto& [content, level] : cases) {
    write_file("log_config_for_k.ini", content);
    EXPECT_EQ(read_log_level(), level) << content;
  }
  EXPECT_TRUE(log_lines().empty());
}

// The WARN quotes what it found on one line of the log and in code page 932: control characters
// escaped, and so is every byte that is no code page 932 character.
TEST_F(ReadLogLevelTest, AnythingElseWarnsWithTheCleanedContentAndGivesInfo) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"Level=Verbose", "level=verbose"},
      {"# comment\nlevel=info", "#comment\\nlevel=info"},
      {"level=debug\r\nlevel=info\r\n", "level=debug\\nlevel=info"},
      {"\xFF\xFEl", "\\xFF\\xFEl"},
      {"level=\x1B[31m\x81\xAD\xEF\xBB\x82\xA0", "level=\\x1B[31m\\x81\\xAD\\xEF\\xBB\x82\xA0"},
  };
  for (const auto& [content, cleaned] : cases) {
    write_file("log_config_for_k.ini", content);
    EXPECT_EQ(read_log_level(), INFO) << content;
    std::string expected = std::string(
                               " WARN : [openv check ] "
                               "実行ログ設定ファイル(log_config.ini)の不正記述を検出した。"
                               "(記述内容:") +
                           cleaned + ")\r\n";
    std::string log = read_file("ZIVO_WATCH_EXEC_for_k.log");
    EXPECT_EQ(log.substr(log.rfind(" WARN : ")), expected) << content;
  }
}

TEST_F(ReadLogLevelTest, MissingFileIsAnErrorWithTheStreamState) {
  EXPECT_EQ(read_log_level(), INFO);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " ERROR: [openv check ] "
                             "実行ログ設定ファイル(log_config.ini)の読み込みに失敗した。"
                             "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)"
                             "(errno:2 No such file or directory)",
                             " ERROR: [openv check ] 原因:log_config_for_k.iniを読み込めない。"
                             "(errno:2 No such file or directory)"}));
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
