/*
 * Checks read_watch_config, which reads watch_for_k.ini into watch_settings: on/off switches,
 * log_life_time, user and password. Each test writes the ini through read(), which first resets
 * watch_settings, then inspects warnings() or the log lines to see how each fault was reported.
 * The switches passed in are read and named in the INFO summary line after log collection and
 * before the log generations. Faults leave the affected value at its default, and several tests
 * check that password values stay out of the log file.
 */
#include "discovery/watch_config.h"

#include "discovery/environment.h"
#include "dump/dump.h"
#include "log/log.h"
#include "support/unit_test.h"

namespace {

class WatchConfigTest : public UnitTest {
 protected:
  void read(const std::string& content,
            const std::vector<SwitchSetting>& step_switches = {kDumpCollectionSwitch}) {
    // Resets first, so settings read in an earlier case of the same loop do not leak into this
    // one.
    watch_settings = WatchSettings();
    write_file("watch_for_k.ini", content);
    read_watch_config(watch_settings, step_switches);
  }
  // The WARN lines of the log, without their level and tag.
  std::vector<std::string> warnings() const {
    std::vector<std::string> found;
    for (const std::string& line : log_lines()) {
      // rfind at position 0 is a starts-with test; 23 is the length of the prefix " WARN : [openv
      // check ] ".
      if (line.rfind(" WARN : [openv check ] ", 0) == 0) {
        found.push_back(line.substr(23));
      }
    }
    return found;
  }
};

TEST_F(WatchConfigTest, Switches) {
  struct Case {
    const char* content;
    bool start_collection;
    bool dump_collection;
    const char* warning;  // nullptr: none
    // event_log defaults to on and ssh_legacy_algorithms to off, so rows that leave them out
    // expect those defaults.
    bool event_log = true;
    bool ssh_legacy_algorithms = false;
  };
  // Values are matched ignoring case and may carry blanks around = or a trailing # comment, but a
  // key in any other case makes the whole line unused, with a warning quoting it and its line
  // number. A value is exactly on or off, so of and an empty value fail. A key inside a longer
  // word still matches: xstart_collection=off reports a bad start_collection value. Two lines of
  // one key, even agreeing ones, fall back to the default.
  const Case cases[] = {
      {"start_collection = OFF", false, true, nullptr},
      {"start_collection=off #nightly only", false, true, nullptr},
      {"Start_collection=off", true, true,
       "watch_for_k.iniのキーは小文字で書く必要があるため、この行を使わない。"
       "[記述内容:Start_collection=off](1行目)"},
      {"start_collection=yes", true, true, "start_collectionがon/off以外を指定"},
      {"start_collection=of", true, true, "start_collectionがon/off以外を指定"},
      {"start_collection=", true, true, "start_collectionがon/off以外を指定"},
      {"xstart_collection=off", true, true, "start_collectionがon/off以外を指定"},
      {"start_collection=off\nstart_collection=off", true, true,
       "start_collectionの行が複数あり:既定値onで動作"},
      {"dump_collection=Off\r\nstart_collection=on", true, false, nullptr},
      {"dump_collection=off\ndump_collection=off", true, true,
       "dump_collectionの行が複数あり:既定値onで動作"},
      {"dump_collection=no", true, true, "dump_collectionがon/off以外を指定"},
      {"event_log=off", true, true, nullptr, false},
      {"event_log=maybe", true, true, "event_logがon/off以外を指定"},
      {"event_log=off\nevent_log=off", true, true, "event_logの行が複数あり:既定値onで動作"},
      {"ssh_legacy_algorithms=on", true, true, nullptr, true, true},
      {"ssh_legacy_algorithms=yes", true, true, "ssh_legacy_algorithmsがon/off以外を指定", true,
       false},
      {"ssh_legacy_algorithms=on\nssh_legacy_algorithms=on", true, true,
       "ssh_legacy_algorithmsの行が複数あり:既定値offで動作", true, false},
  };
  for (const Case& c : cases) {
    clear_log();
    read(c.content);
    EXPECT_EQ(watch_settings.start_collection(), c.start_collection) << c.content;
    EXPECT_EQ(watch_settings.is_on(kDumpCollectionSwitch), c.dump_collection) << c.content;
    EXPECT_EQ(watch_settings.event_log(), c.event_log) << c.content;
    EXPECT_EQ(watch_settings.is_on(kSshLegacyAlgorithmsSwitch), c.ssh_legacy_algorithms)
        << c.content;
    EXPECT_EQ(warnings(),
              c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
        << c.content;
  }
}

// A step's switch that is off unless a line turns it on: the file's faults leave it off, and its
// place in the summary line comes after the switches before it.
TEST_F(WatchConfigTest, ASwitchOffByDefaultStaysOffOnEveryFault) {
  // A step switch keyed manifest, off by default, shown as MANIFEST in the summary line.
  const SwitchSetting manifest = {"manifest", false, "マニフェストの作成:実施しない", "MANIFEST",
                                  "on writes a manifest"};
  struct Case {
    const char* content;
    bool on;
    const char* warning;  // nullptr: none
  };
  const Case cases[] = {
      {"", false, nullptr},
      {"manifest=on", true, nullptr},
      {"manifest=yes", false, "manifestがon/off以外を指定"},
      {"manifest=on\nmanifest=on", false, "manifestの行が複数あり:既定値offで動作"},
  };
  for (const Case& c : cases) {
    clear_log();
    read(c.content, {kDumpCollectionSwitch, manifest});
    EXPECT_EQ(watch_settings.is_on(manifest), c.on) << c.content;
    EXPECT_EQ(warnings(),
              c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
        << c.content;
    // MANIFEST follows DUMP in the summary because manifest follows kDumpCollectionSwitch in the
    // list passed to read().
    EXPECT_EQ(log_lines().back(),
              text(" INFO : [openv check ] 動作設定値  [ログ収集:ON] / [DUMP収集:ON] / [MANIFEST:",
                   c.on ? "ON" : "OFF", "] / [ログ世代数:3]"))
        << c.content;
  }
}

TEST_F(WatchConfigTest, LogLifeTime) {
  struct Case {
    const char* content;
    int32_t log_life_time;
    const char* warning;
  };
  // Valid values run from 1 to 10, default 3. Leading digits are parsed, so 7days reads as 7; text
  // without digits is reported as 0, and an overflow is reported clamped to 2147483647. An empty
  // value is passed over, so the 5 after it is used without a duplicate warning, while two real
  // values fall back to 3.
  const Case cases[] = {
      {"log_life_time=10", 10, nullptr},
      {"log_life_time = 1", 1, nullptr},
      {"log_life_time=7days", 7, nullptr},
      {"log_life_time=11", 3, "log_life_time行の指定が不正だった。[記述内容:11] 既定値：3で動作"},
      {"log_life_time=0", 3, "log_life_time行の指定が不正だった。[記述内容:0] 既定値：3で動作"},
      {"log_life_time=abc", 3, "log_life_time行の指定が不正だった。[記述内容:0] 既定値：3で動作"},
      {"log_life_time=-4", 3, "log_life_time行の指定が不正だった。[記述内容:-4] 既定値：3で動作"},
      {"log_life_time=99999999999999999999", 3,
       "log_life_time行の指定が不正だった。[記述内容:2147483647] 既定値：3で動作"},
      {"log_life_time=\nlog_life_time=5", 5, nullptr},
      {"log_life_time=5\nlog_life_time=6", 3, "log_life_timeの行が複数あり:既定値(3)で動作"},
  };
  for (const Case& c : cases) {
    clear_log();
    read(c.content);
    EXPECT_EQ(watch_settings.log_life_time, c.log_life_time) << c.content;
    EXPECT_EQ(warnings(),
              c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
        << c.content;
  }
}

TEST_F(WatchConfigTest, AccountValuesLoseBlanksAndCommentsButKeepCase) {
  // Blanks inside user and password are removed and # ends the value, so " Pa ss#word" gives Pass;
  // letter case is kept.
  read("user=Ad Min\npassword= Pa ss#word\n");
  EXPECT_EQ(watch_settings.user, "AdMin");
  EXPECT_EQ(watch_settings.password, "Pass");
  // xuser=abc is matched as user with the text after the key kept, so user becomes =abc; the
  // password, absent from the file, is empty.
  read("xuser=abc\n");
  EXPECT_EQ(watch_settings.user, "=abc");
  EXPECT_EQ(watch_settings.password, "");
}

// What an editor makes of the file is said, never passed over: the encoding, a key in other case
// (the default stays), blanks taken out of the account (the value is not shown).
TEST_F(WatchConfigTest, WhatTheFileLooksLikeIsSaid) {
  struct Case {
    std::string content;
    bool dump_collection;
    std::vector<std::string> warnings;
  };
  // A UTF-16 little-endian BOM followed by dump= in two-byte characters.
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("d\0u\0m\0p\0=\0", 10);
  // A UTF-16 file is not read at all, so dump stays on; a UTF-8 BOM is dropped and the line after
  // it read. A quoted line shows the password value as eight asterisks, control characters
  // included. Blanks only at the ends of user or password are removed without a warning; blanks
  // inside get a warning that omits the value.
  const Case cases[] = {
      {utf16,
       true,
       {"watch_for_k.iniがUTF-16(Unicode)で保存されているため読めない。既定値で動作する。"
        "(ANSIで保存し直すこと)"}},
      {"\xEF\xBB\xBF"
       "dump_collection=off\r\n",
       false,
       {"watch_for_k.iniの先頭のUTF-8のBOMを取り除いて読む。"}},
      {"Dump_Collection=off\n",
       true,
       {"watch_for_k.iniのキーは小文字で書く必要があるため、この行を使わない。"
        "[記述内容:Dump_Collection=off](1行目)"}},
      {"dump_collection=off\nPASSWORD=Se cret\x1B\n",
       false,
       {"watch_for_k.iniのキーは小文字で書く必要があるため、この行を使わない。"
        "[記述内容:PASSWORD=********](2行目)"}},
      {"user=Ad Min\npassword= Pa\tss \n",
       true,
       {"watch_for_k.iniのuserに含まれる空白を取り除いて使う。",
        "watch_for_k.iniのpasswordに含まれる空白を取り除いて使う。"}},
      {"user= admin \npassword=secret\t\n", true, {}},
  };
  for (const Case& c : cases) {
    clear_log();
    read(c.content);
    EXPECT_EQ(watch_settings.is_on(kDumpCollectionSwitch), c.dump_collection) << c.content;
    EXPECT_EQ(warnings(), c.warnings) << c.content;
  }
  // The password fragment Pa must not appear in the log file.
  EXPECT_EQ(read_file("ZIVO_WATCH_EXEC_for_k.log").find("Pa"), std::string::npos);
}

TEST_F(WatchConfigTest, PasswordNeverReachesTheLog) {
  // The value is kept whole in the settings, while the detection line shows eight asterisks.
  read("password=s3cret-Value\n");
  EXPECT_EQ(watch_settings.password, "s3cret-Value");
  EXPECT_EQ(read_file("ZIVO_WATCH_EXEC_for_k.log").find("s3cret"), std::string::npos);
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] watch_for_k.iniファイルのpassword行を検出した。"
             "[記述内容:password=********](1行目)"));
}

// Whatever follows "password=" is masked in every message that quotes the line, whichever key
// the message is about.
TEST_F(WatchConfigTest, APasswordOnTheLineOfAnotherKeyIsMasked) {
  read("user=admin password=s3cret\nlog_life_time=2 password=s3cret\n");
  EXPECT_EQ(read_file("ZIVO_WATCH_EXEC_for_k.log").find("s3cret"), std::string::npos);
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] watch_for_k.iniファイルのuser行を検出した。"
             "[記述内容:user=admin password=********](1行目)"));
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] watch_for_k.iniファイルのlog_life_time行を検出した。"
             "[記述内容:log_life_time=2 password=********](2行目)"));
}

TEST_F(WatchConfigTest, DetectionMessagesQuoteTheLineAsLeftByEarlierSteps) {
  read("# settings\n start_collection = on # on\n");
  EXPECT_EQ(
      log_lines()[1],
      " DEBUG: [openv check ] ログ収集コンフィグファイル(watch_for_k.ini)のコメントを検出した。"
      "(1行目)");
  EXPECT_EQ(log_lines()[3],
            " DEBUG: [openv check ] watch_for_k.iniファイルのstart_collection行を検出した。"
            "[記述内容: start_collection = on ](2行目)");
  EXPECT_EQ(log_lines().back(),
            " INFO : [openv check ] 動作設定値  [ログ収集:ON] / [DUMP収集:ON] / [ログ世代数:3]");
}

TEST_F(WatchConfigTest, MissingFileRunsOnTheDefaultsAfterFourAttempts) {
  // Non-default values are set first, so the summary shows that a missing file resets them to the
  // defaults.
  watch_settings = WatchSettings();
  watch_settings.set(kStartCollectionSwitch, false);
  watch_settings.log_life_time = 9;
  read_watch_config(watch_settings, {kDumpCollectionSwitch});
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  auto lines = log_lines();
  // Seven lines in all, with the failed read reported at 0, 4 and 5 and the summary last.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(
      lines[0],
      " WARN : [openv check ] ログ収集コンフィグファイル(watch_for_k.ini)の読み込みに失敗した。"
      "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)(errno:2 No such file or directory)");
  EXPECT_EQ(lines[4], " ERROR: [openv check ] ファイルの読み込み不可");
  EXPECT_EQ(lines[5],
            " ERROR: [openv check ] 原因:watch_for_k.iniを読み込めない。(errno:2 No such file or "
            "directory)");
  EXPECT_EQ(lines[6],
            " INFO : [openv check ] 動作設定値  [ログ収集:ON] / [DUMP収集:ON] / [ログ世代数:3]");
}

}  // namespace
