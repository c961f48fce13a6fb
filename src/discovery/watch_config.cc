#include "discovery/watch_config.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <string_view>

#include "discovery/discovery_retry.h"
#include "discovery/environment.h"
#include "log/log.h"
#include "log/message_texts.h"
#include "log/printable_text.h"
#include "platform/cp932.h"
#include "util/text_lines.h"

namespace {

const int32_t kDefaultLogLifeTime = WatchSettings().log_life_time;

void remove_blanks(std::string& line) {
  line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; }),
             line.end());
}

void lower_and_remove_blanks(std::string& line) {
  line = ascii_lower(line);
  remove_blanks(line);
}

// As atoi: an optional sign and the leading digits, 0 when there are none; held within int.
int32_t leading_number(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX + 1LL);
  }
  value = negative ? -value : std::min<long long>(value, INT_MAX);
  return static_cast<int32_t>(value);
}

// An on/off switch of the flag word.
struct Switch {
  uint8_t bit;
  const char* detected;
  const char* off_setting;
  const char* off_message;
  const char* on_setting;
  const char* invalid;
  const char* repeated;
};

const Switch kStartCollection = {
    WatchSettings::kStartCollection,
    "watch_for_k.iniファイルのstart_collection行を検出した。[記述内容:",
    "start_collection=off",
    "ログ収集の動作モード:ログ収集は実施しない",
    "start_collection=on",
    "start_collectionがon/off以外を指定",
    "start_collectionの行が複数あり:既定値onで動作"};

const Switch kDumpCollection = {WatchSettings::kDumpCollection,
                                "watch_for_k.iniファイルのdump_collection行を検出した。[記述内容:",
                                "dump_collection=off",
                                "Dump収集の動作モード:Dump収集は実施しない",
                                "dump_collection=on",
                                "dump_collectionがon/off以外を指定",
                                "dump_collectionの行が複数あり:既定値onで動作"};

const Switch kEventLog = {WatchSettings::kEventLog,
                          "watch_for_k.iniファイルのevent_log行を検出した。[記述内容:",
                          "event_log=off",
                          "イベントログへの書き込み:実施しない",
                          "event_log=on",
                          "event_logがon/off以外を指定",
                          "event_logの行が複数あり:既定値onで動作"};

constexpr std::string_view kUserKey = "user=";
constexpr std::string_view kPasswordKey = "password=";
constexpr std::string_view kLogLifeTimeKey = "log_life_time=";

// The value of a line whose key began it: the line without the key's length of characters.
std::string value_after(const std::string& line, std::string_view key) {
  return line.substr(std::min(key.size(), line.size()));
}

// A line as the messages quote it: whatever follows "password=" (in any case) is masked, on the
// line of any key, and the rest is shown on one line of the log.
std::string shown(const std::string& line) {
  size_t password = ascii_lower(line).find(kPasswordKey);
  return printable_text(password == std::string::npos
                            ? line
                            : line.substr(0, password + kPasswordKey.size()) + "********");
}

// A user or password with blanks inside is used without them, as every blank of the file is
// removed; the value itself is never shown.
void warn_of_removed_blanks(const std::string& line, std::string_view key, const char* setting) {
  std::string value = trim_blanks(line.substr(line.find(key) + key.size()));
  if (value.find_first_of(" \t") != std::string::npos) {
    log_openv(WARN,
              std::string("watch_for_k.iniの") + setting + "に含まれる空白を取り除いて使う。");
  }
}

// The encoding a byte-order mark at the start of the file shows: UTF-16 cannot be read at all, and
// a UTF-8 mark is taken off. False when nothing of the file can be read.
bool take_byte_order_mark(std::string& first_line) {
  if (first_line.rfind("\xFF\xFE", 0) == 0 || first_line.rfind("\xFE\xFF", 0) == 0) {
    log_openv(WARN,
              "watch_for_k.iniがUTF-16(Unicode)で保存されているため読めない。既定値で動作する。"
              "(ANSIで保存し直すこと)");
    return false;
  }
  if (first_line.rfind("\xEF\xBB\xBF", 0) == 0) {
    log_openv(WARN, "watch_for_k.iniの先頭のUTF-8のBOMを取り除いて読む。");
    first_line.erase(0, 3);
  }
  return true;
}

// A line of watch_for_k.ini that holds a setting's key, as its reader sees it.
struct SettingLine {
  WatchSettings& settings;
  std::string& line;
  const std::string& reference;  // the line number, for the messages
  bool& taken;                   // an earlier line set the same setting
};

void read_switch(const Switch& key, SettingLine& setting) {
  log_openv(DEBUG, key.detected + shown(setting.line) + "]" + setting.reference);
  lower_and_remove_blanks(setting.line);
  uint8_t& flags = setting.settings.collection_flags;
  if (setting.taken) {
    flags |= key.bit;
    log_openv(WARN, key.repeated);
    return;
  }
  setting.taken = true;
  if (setting.line == key.off_setting) {
    flags &= static_cast<uint8_t>(~key.bit);
    log_openv(DEBUG, key.off_message);
  } else if (setting.line == key.on_setting) {
    flags |= key.bit;
  } else {
    flags |= key.bit;
    log_openv(WARN, key.invalid);
  }
}

void read_log_life_time(SettingLine& setting) {
  log_openv(DEBUG, "watch_for_k.iniファイルのlog_life_time行を検出した。[記述内容:" +
                       shown(setting.line) + "]" + setting.reference);
  lower_and_remove_blanks(setting.line);
  if (setting.line.size() <= kLogLifeTimeKey.size()) {
    return;
  }
  int32_t value = leading_number(value_after(setting.line, kLogLifeTimeKey));
  int32_t& log_life_time = setting.settings.log_life_time;
  if (setting.taken) {
    log_life_time = kDefaultLogLifeTime;
    log_openv(WARN, text("log_life_timeの行が複数あり:既定値(", kDefaultLogLifeTime, ")で動作"));
    return;
  }
  setting.taken = true;
  if (value < 1 || value > 10) {
    log_life_time = kDefaultLogLifeTime;
    log_openv(WARN, text("log_life_time行の指定が不正だった。[記述内容:", value, "] 既定値：",
                         kDefaultLogLifeTime, "で動作"));
  } else {
    log_life_time = value;
  }
}

// user= and password=: the last line wins; the value itself is never shown.
void read_account(std::string_view key, const char* name, std::string& value,
                  SettingLine& setting) {
  log_openv(DEBUG, std::string("watch_for_k.iniファイルの") + name +
                       "行を検出した。[記述内容:" + shown(setting.line) + "]" + setting.reference);
  warn_of_removed_blanks(setting.line, key, name);
  remove_blanks(setting.line);
  value = value_after(setting.line, key);
}

// One setting of watch_for_k.ini. Its default is WatchSettings' own.
struct Setting {
  const char* key;  // a line that holds it, in lower case, sets the setting
  void (*read)(SettingLine& setting);
  int summary_place;  // where the summary line shows it; 0: not shown
  std::string (*summary)(const WatchSettings& settings);
};

// In the order in which a line is looked at for them.
const Setting kSettings[] = {
    {"start_collection", [](SettingLine& setting) { read_switch(kStartCollection, setting); }, 1,
     [](const WatchSettings& settings) {
       return std::string(settings.start_collection() ? " [ログ収集:ON] /" : " [ログ収集:OFF] /");
     }},
    {"log_life_time", read_log_life_time, 3,
     [](const WatchSettings& settings) {
       return text(" [ログ世代数:", settings.log_life_time, "]");
     }},
    {"dump_collection", [](SettingLine& setting) { read_switch(kDumpCollection, setting); }, 2,
     [](const WatchSettings& settings) {
       return std::string(settings.dump_collection() ? " [DUMP収集:ON] /" : " [DUMP収集:OFF] /");
     }},
    {"event_log", [](SettingLine& setting) { read_switch(kEventLog, setting); }, 0, nullptr},
    {"user=",
     [](SettingLine& setting) { read_account(kUserKey, "user", setting.settings.user, setting); },
     0, nullptr},
    {"password=",
     [](SettingLine& setting) {
       read_account(kPasswordKey, "password", setting.settings.password, setting);
     },
     0, nullptr},
};

// A key that a line holds only in other case ("Dump_Collection=off") is not read: the default
// stays, and the operator learns why.
void warn_of_keys_in_other_case(const std::string& line, const std::string& reference) {
  std::string head = line.substr(0, line.find('=') + 1);  // a value is never taken for a key
  std::string lowered = ascii_lower(head);
  for (const Setting& setting : kSettings) {
    if (head.find(setting.key) == std::string::npos &&
        lowered.find(setting.key) != std::string::npos) {
      log_openv(WARN,
                "watch_for_k.iniのキーは小文字で書く必要があるため、この行を使わない。[記述内容:" +
                    shown(line) + "]" + reference);
      return;
    }
  }
}

class WatchConfigReader {
 public:
  explicit WatchConfigReader(WatchSettings& watch_settings) : watch_settings_(watch_settings) {}

  void read_line_number(std::string line, int number) {
    std::string reference = line_number_text(number);
    size_t comment = line.find('#');
    if (comment != std::string::npos) {
      log_openv(DEBUG,
                "ログ収集コンフィグファイル(watch_for_k.ini)のコメントを検出した。" + reference);
      line.erase(comment);
    }
    warn_of_keys_in_other_case(line, reference);
    for (size_t i = 0; i < std::size(kSettings); ++i) {
      if (line.find(kSettings[i].key) != std::string::npos) {
        SettingLine setting{watch_settings_, line, reference, taken_[i]};
        kSettings[i].read(setting);
      }
    }
  }

 private:
  WatchSettings& watch_settings_;
  std::array<bool, std::size(kSettings)> taken_{};
};

void log_summary(const WatchSettings& watch_settings) {
  std::string summary = "動作設定値 ";
  for (int place = 1; place <= static_cast<int>(std::size(kSettings)); ++place) {
    for (const Setting& setting : kSettings) {
      if (setting.summary_place == place) {
        summary += setting.summary(watch_settings);
      }
    }
  }
  log_openv(INFO, summary);
}

}  // namespace

void read_watch_config(WatchSettings& watch_settings) {
  watch_settings = WatchSettings();
  auto file = open_discovery_input("watch_for_k.ini", [](int, const std::ios& stream) {
    return "ログ収集コンフィグファイル(watch_for_k.ini)の読み込みに失敗した。" +
           file_state_text("watch_for_k.ini", stream, false);
  });
  if (!file) {
    log_openv(ERROR, "ファイルの読み込み不可");
    log_openv(ERROR, file_cause_text("watch_for_k.ini", false));
  } else {
    log_openv(DEBUG, "ログ収集コンフィグファイル(watch_for_k.ini)の読み込みに成功した。");
    WatchConfigReader reader(watch_settings);
    std::string line;
    for (int number = 1; read_line(*file, line); ++number) {
      if (number == 1 && !take_byte_order_mark(line)) {
        break;
      }
      reader.read_line_number(line, number);
    }
  }
  log_summary(watch_settings);
}
