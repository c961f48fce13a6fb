#include "discovery/watch_config.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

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

void read_switch(const SwitchSetting& key, SettingLine& setting) {
  log_openv(DEBUG, text("watch_for_k.iniファイルの", key.key,
                        "行を検出した。[記述内容:", shown(setting.line), "]", setting.reference));
  lower_and_remove_blanks(setting.line);
  if (setting.taken) {
    setting.settings.set(key, key.default_on);
    log_openv(WARN,
              text(key.key, "の行が複数あり:既定値", key.default_on ? "on" : "off", "で動作"));
    return;
  }
  setting.taken = true;
  const std::string key_text = text(key.key, "=");
  if (setting.line == key_text + "off") {
    setting.settings.set(key, false);
    log_openv(DEBUG, key.off_message);
  } else if (setting.line == key_text + "on") {
    setting.settings.set(key, true);
  } else {
    setting.settings.set(key, key.default_on);
    log_openv(WARN, text(key.key, "がon/off以外を指定"));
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

// One setting of watch_for_k.ini: a line that holds its key (in lower case) sets it.
struct Setting {
  std::string key;
  std::function<void(SettingLine& setting)> read;
  bool taken = false;  // a line has set it
};

class WatchConfigReader {
 public:
  WatchConfigReader(WatchSettings& watch_settings, const std::vector<SwitchSetting>& step_switches)
      : watch_settings_(watch_settings), switches_(watch_switches(step_switches)) {
    // In the order in which a line is looked at for them.
    add_switch(switches_.front());
    add({"log_life_time", read_log_life_time});
    for (size_t i = 1; i < switches_.size(); ++i) {
      add_switch(switches_[i]);
    }
    add({"user=", [](SettingLine& setting) {
           read_account(kUserKey, "user", setting.settings.user, setting);
         }});
    add({"password=", [](SettingLine& setting) {
           read_account(kPasswordKey, "password", setting.settings.password, setting);
         }});
  }

  void read_line_number(std::string line, int number) {
    std::string reference = line_number_text(number);
    size_t comment = line.find('#');
    if (comment != std::string::npos) {
      log_openv(DEBUG,
                "ログ収集コンフィグファイル(watch_for_k.ini)のコメントを検出した。" + reference);
      line.erase(comment);
    }
    warn_of_keys_in_other_case(line, reference);
    for (Setting& setting : settings_) {
      if (line.find(setting.key) != std::string::npos) {
        SettingLine setting_line{watch_settings_, line, reference, setting.taken};
        setting.read(setting_line);
      }
    }
  }

  // The switches in their order, then the generations kept.
  void log_settings_line() const {
    std::string line = "動作設定値 ";
    for (const SwitchSetting& key : switches_) {
      if (key.settings_label != nullptr) {
        line += text(" [", key.settings_label, watch_settings_.is_on(key) ? ":ON]" : ":OFF]", " /");
      }
    }
    log_openv(INFO, text(line, " [ログ世代数:", watch_settings_.log_life_time, "]"));
  }

 private:
  void add(Setting setting) { settings_.push_back(std::move(setting)); }
  void add_switch(const SwitchSetting& key) {
    add({key.key, [key](SettingLine& setting) { read_switch(key, setting); }});
  }

  // A key that a line holds only in other case ("Dump_Collection=off") is not read: the default
  // stays, and the operator learns why.
  void warn_of_keys_in_other_case(const std::string& line, const std::string& reference) const {
    std::string head = line.substr(0, line.find('=') + 1);  // a value is never taken for a key
    std::string lowered = ascii_lower(head);
    for (const Setting& setting : settings_) {
      if (head.find(setting.key) == std::string::npos &&
          lowered.find(setting.key) != std::string::npos) {
        log_openv(
            WARN,
            "watch_for_k.iniのキーは小文字で書く必要があるため、この行を使わない。[記述内容:" +
                shown(line) + "]" + reference);
        return;
      }
    }
  }

  WatchSettings& watch_settings_;
  std::vector<SwitchSetting> switches_;
  std::vector<Setting> settings_;
};

}  // namespace

std::vector<SwitchSetting> watch_switches(const std::vector<SwitchSetting>& step_switches) {
  std::vector<SwitchSetting> switches{kStartCollectionSwitch};
  switches.insert(switches.end(), step_switches.begin(), step_switches.end());
  switches.push_back(kEventLogSwitch);
  switches.push_back(kSshLegacyAlgorithmsSwitch);
  return switches;
}

void read_watch_config(WatchSettings& watch_settings,
                       const std::vector<SwitchSetting>& step_switches) {
  watch_settings = WatchSettings();
  WatchConfigReader reader(watch_settings, step_switches);
  auto file = open_discovery_input("watch_for_k.ini", [](int, const std::ios& stream) {
    return "ログ収集コンフィグファイル(watch_for_k.ini)の読み込みに失敗した。" +
           file_state_text("watch_for_k.ini", stream, false);
  });
  if (!file) {
    log_openv(ERROR, "ファイルの読み込み不可");
    log_openv(ERROR, file_cause_text("watch_for_k.ini", false));
  } else {
    log_openv(DEBUG, "ログ収集コンフィグファイル(watch_for_k.ini)の読み込みに成功した。");
    std::string line;
    for (int number = 1; read_line(*file, line); ++number) {
      if (number == 1 && !take_byte_order_mark(line)) {
        break;
      }
      reader.read_line_number(line, number);
    }
  }
  reader.log_settings_line();
}
