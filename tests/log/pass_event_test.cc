#include "log/pass_event.h"

#include "log/log.h"
#include "support/unit_test.h"

namespace {

class PassEventTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    forget_pass_event();
  }
};

const char* const kLogPath = "D:\\program\\ZIVO_WATCH_EXEC_for_k.log";

// The one entry of a pass, by how it went: every array collected or collection switched off, some
// missed, none (the pass ends -1); an entry the system refuses, and one switched off.
TEST_F(PassEventTest, OneEntryByHowThePassWent) {
  struct Case {
    const char* name;
    const char* summary;  // nullptr: collection switched off, no summary
    bool one_missed;
    int rc;
    int refused;  // the system's error for the entry, 0: written
    bool enabled;
    std::vector<FakePlatform::Event> events;
    std::vector<std::string> in_text;  // what the entry's text holds
    const char* warn;                  // the WARN of an entry not written
  };
  const std::string all = "収集結果:監視対象の装置2台のうち2台のログを収集した。";
  const std::string half = "収集結果:監視対象の装置2台のうち1台のログを収集した。";
  const std::string none = "収集結果:監視対象の装置2台のうち0台のログを収集した。";
  const Case cases[] = {
      {"all collected",
       all.c_str(),
       false,
       0,
       0,
       true,
       {{EventType::kInformation, 1000, ""}},
       {all, std::string("実行ログ:") + kLogPath, "処理終了(rc:0)"},
       nullptr},
      {"collection off",
       nullptr,
       false,
       0,
       0,
       true,
       {{EventType::kInformation, 1000, ""}},
       {"処理終了(rc:0)"},
       nullptr},
      {"one missed",
       half.c_str(),
       true,
       0,
       0,
       true,
       {{EventType::kWarning, 1001, ""}},
       {half,
        "ログを収集できなかった装置:410002(シリアル番号:412342) 最初のERROR:[ssh control ] "
        "failed to connect! check address(error:111)"},
       nullptr},
      {"none collected",
       none.c_str(),
       true,
       -1,
       0,
       true,
       {{EventType::kError, 1002, ""}},
       {none, "処理終了(rc:-1)", "ERROR:[ssh control ] failed to connect! check address(error:111)",
        "ERROR:[openv check ] 監視対象の装置のログを1台も収集できなかったため、異常終了とする。"},
       nullptr},
      {"refused",
       all.c_str(),
       false,
       0,
       EACCES,
       true,
       {},
       {},
       " WARN : [openv check ] イベントログに書き込めなかった。(イベントID:1000)(errno:13 "
       "Permission denied)"},
      {"switched off", all.c_str(), true, 0, 0, false, {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget_pass_event();
    fake.events.clear();
    fake.event_error = c.refused;
    clear_log();
    mark_array_start();
    if (c.one_missed) {
      log_ssh(ERROR, "failed to connect! check address(error:111)");
      log_storage(ERROR, "ディスクアレイへのログインに失敗した(Session create Error)。");
      note_missed_array("410002", "412342", first_error_since_array_start());
    }
    if (c.summary != nullptr) {
      note_pass_summary(c.summary);
    }
    if (c.rc != 0) {
      log_openv(ERROR, "監視対象の装置のログを1台も収集できなかったため、異常終了とする。");
    }
    write_pass_event(c.rc, kLogPath, c.enabled);
    ASSERT_EQ(fake.events.size(), c.events.size());
    for (size_t i = 0; i < c.events.size(); ++i) {
      EXPECT_EQ(fake.events[i].type, c.events[i].type);
      EXPECT_EQ(fake.events[i].id, c.events[i].id);
      for (const std::string& part : c.in_text) {
        EXPECT_NE(fake.events[i].text.find(part), std::string::npos) << part;
      }
    }
    EXPECT_EQ(c.warn != nullptr && logged(c.warn), c.warn != nullptr);
    if (c.warn == nullptr) {
      for (const std::string& line : log_lines()) {
        EXPECT_NE(line.rfind(" WARN", 0), 0u) << line;
      }
    }
  }
}

// The entry keeps the first ERROR lines of a pass that floods them, and says how many more came.
TEST_F(PassEventTest, AFloodOfErrorsIsCut) {
  for (int i = 0; i < 25; ++i) {
    log_openv(ERROR, std::string(400, 'x'));
  }
  std::string entry = pass_event_text(-1, kLogPath);
  EXPECT_NE(entry.find("ほかに5件のERRORがある。"), std::string::npos);
  EXPECT_LT(entry.size(), 25u * 320);
}

// Every missed array keeps its cause in the entry, however many ERRORs the arrays before it wrote.
TEST_F(PassEventTest, EachMissedArrayKeepsItsFirstError) {
  for (int array = 1; array <= 8; ++array) {
    mark_array_start();
    for (int line = 1; line <= 4; ++line) {
      log_ssh(ERROR, text("array ", array, ", error ", line));
    }
    note_missed_array(text("41000", array), "", first_error_since_array_start());
  }
  std::string entry = pass_event_text(0, kLogPath);
  for (int array = 1; array <= 8; ++array) {
    EXPECT_NE(entry.find(text("ログを収集できなかった装置:41000", array,
                              " 最初のERROR:[ssh control ] array ", array, ", error 1\r\n")),
              std::string::npos)
        << array;
  }
}

// The worst line of a pass that ended 0 decides its entry: a WARN alone leaves it Information, an
// ERROR makes it a Warning that quotes it, every array collected or not.
TEST_F(PassEventTest, TheWorstLineDecides) {
  struct Case {
    const char* name;
    uint8_t level;
    PassEventKind kind;
    bool quoted;
  };
  const Case cases[] = {
      {"a WARN only", WARN, PassEventKind::kInformation, false},
      {"an ERROR, CTL2 collected", ERROR, PassEventKind::kWarning, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget_pass_event();
    write_log(c.level, storage_ope, "ディスクアレイへのログインに失敗した(Session create Error)。");
    note_pass_summary("収集結果:監視対象の装置1台のうち1台のログを収集した。");
    EXPECT_EQ(pass_event_kind(0), c.kind);
    EXPECT_EQ(pass_event_text(0, kLogPath)
                      .rfind("ERROR:[storage ope ] ディスクアレイへのログインに"
                             "失敗した(Session create Error)。\r\n",
                             0) == 0,
              c.quoted);
  }
}

}  // namespace

// The execution log keeps the entry: which one at INFO, its text line by line at TRACE only, so
// that counting a message in a log at DEBUG still finds it once.
TEST_F(PassEventTest, TheLogKeepsTheEntry) {
  log_ssh(ERROR, "failed to connect! check address(error:111)");
  note_pass_summary("収集結果:監視対象の装置1台のうち1台のログを収集した。");
  write_pass_event(0, kLogPath, true);
  const std::string body = " TRACE: [openv check ] イベントログの本文(Warning、イベントID:1001):";
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                " ERROR: [ssh control ] failed to connect! check address(error:111)",
                " INFO : [openv check ] イベントログに書き込んだ。(Warning、イベントID:1001)",
                body + "ERROR:[ssh control ] failed to connect! check address(error:111)",
                body + "収集結果:監視対象の装置1台のうち1台のログを収集した。",
                body + "実行ログ:" + kLogPath,
                body + "Zedrinストレージ ログ収集モジュールの処理終了(rc:0)",
            }));
  clear_log();
  log_output_level = DEBUG;
  write_pass_event(0, kLogPath, true);
  EXPECT_EQ(log_lines(),
            std::vector<std::string>{" INFO : [openv check ] イベントログに書き込んだ。"
                                     "(Warning、イベントID:1001)"});
}

// A changed configuration makes an Information entry 1003; a worse entry stays what it is and
// names the change too.
TEST_F(PassEventTest, AChangedConfigurationHasItsOwnId) {
  note_config_change("410001", "412341", 2, 1);
  EXPECT_EQ(pass_event_kind(0), PassEventKind::kConfigurationChanged);
  write_pass_event(0, kLogPath, true);
  ASSERT_EQ(fake.events.size(), 1u);
  EXPECT_EQ(fake.events[0].type, EventType::kInformation);
  EXPECT_EQ(fake.events[0].id, 1003u);
  log_ssh(ERROR, "failed to connect! check address(error:111)");
  EXPECT_EQ(pass_event_kind(0), PassEventKind::kWarning);
  EXPECT_NE(pass_event_text(0, kLogPath)
                .find("構成が変わった装置:410001(シリアル番号:412341) 追加2行、削除1行\r\n"),
            std::string::npos);
}
