#include "discovery/watch_config.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "discovery/environment.h"
#include "discovery/retry.h"
#include "log/log.h"
#include "log/message_texts.h"
#include "platform/cp932.h"
#include "util/text_lines.h"

namespace {

constexpr int32_t kDefaultLogLifeTime = 3;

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
  const char* key;
  uint8_t bit;
  const char* detected;
  const char* off_setting;
  const char* off_message;
  const char* on_setting;
  const char* invalid;
  const char* repeated;
};

const Switch kStartCollection = {
    "start_collection",
    WatchSettings::kStartCollection,
    "watch_for_k.iniファイルのstart_collection行を検出した。[記述内容:",
    "start_collection=off",
    "ログ収集の動作モード:ログ収集は実施しない",
    "start_collection=on",
    "start_collectionがon/off以外を指定",
    "start_collectionの行が複数あり:既定値onで動作"};

const Switch kDumpCollection = {"dump_collection",
                                WatchSettings::kDumpCollection,
                                "watch_for_k.iniファイルのdump_collection行を検出した。[記述内容:",
                                "dump_collection=off",
                                "Dump収集の動作モード:Dump収集は実施しない",
                                "dump_collection=on",
                                "dump_collectionがon/off以外を指定",
                                "dump_collectionの行が複数あり:既定値onで動作"};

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

// The keys, as they must be written: in lower case.
constexpr const char* kKnownKeys[] = {"start_collection", "log_life_time", "dump_collection",
                                      "user=", "password="};

// A key that a line holds only in other case ("Dump_Collection=off") is not read: the default
// stays, and the operator learns why.
void warn_of_keys_in_other_case(const std::string& line, const std::string& reference) {
  std::string head = line.substr(0, line.find('=') + 1);  // a value is never taken for a key
  std::string lowered = ascii_lower(head);
  for (const char* key : kKnownKeys) {
    if (head.find(key) == std::string::npos && lowered.find(key) != std::string::npos) {
      log_openv(WARN,
                "watch_for_k.iniのキーは小文字で書く必要があるため、この行を使わない。[記述内容:" +
                    shown(line) + "]" + reference);
      return;
    }
  }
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

class WatchConfigReader {
 public:
  explicit WatchConfigReader(WatchSettings& watch_settings) : watch_settings(watch_settings) {}

  void read_line_number(std::string line, int number) {
    reference_ = line_number_text(number);
    size_t comment = line.find('#');
    if (comment != std::string::npos) {
      log_openv(DEBUG,
                "ログ収集コンフィグファイル(watch_for_k.ini)のコメントを検出した。" + reference_);
      line.erase(comment);
    }
    warn_of_keys_in_other_case(line, reference_);
    if (line.find(kStartCollection.key) != std::string::npos) {
      read_switch(kStartCollection, line, start_collection_taken_);
    }
    if (line.find("log_life_time") != std::string::npos) {
      read_log_life_time(line);
    }
    if (line.find(kDumpCollection.key) != std::string::npos) {
      read_switch(kDumpCollection, line, dump_collection_taken_);
    }
    if (line.find("user=") != std::string::npos) {
      log_openv(DEBUG, "watch_for_k.iniファイルのuser行を検出した。[記述内容:" + shown(line) + "]" +
                           reference_);
      warn_of_removed_blanks(line, kUserKey, "user");
      remove_blanks(line);
      watch_settings.user = value_after(line, kUserKey);
    }
    size_t password = line.find("password=");
    if (password != std::string::npos) {
      // The password itself never reaches the log.
      log_openv(DEBUG, "watch_for_k.iniファイルのpassword行を検出した。[記述内容:" + shown(line) +
                           "]" + reference_);
      warn_of_removed_blanks(line, kPasswordKey, "password");
      remove_blanks(line);
      watch_settings.password = value_after(line, kPasswordKey);
    }
  }

 private:
  void read_switch(const Switch& key, std::string& line, bool& taken) {
    log_openv(DEBUG, key.detected + shown(line) + "]" + reference_);
    lower_and_remove_blanks(line);
    uint8_t& flags = watch_settings.collection_flags;
    if (taken) {
      flags |= key.bit;
      log_openv(WARN, key.repeated);
      return;
    }
    taken = true;
    if (line == key.off_setting) {
      flags &= static_cast<uint8_t>(~key.bit);
      log_openv(DEBUG, key.off_message);
    } else if (line == key.on_setting) {
      flags |= key.bit;
    } else {
      flags |= key.bit;
      log_openv(WARN, key.invalid);
    }
  }

  void read_log_life_time(std::string& line) {
    log_openv(DEBUG, "watch_for_k.iniファイルのlog_life_time行を検出した。[記述内容:" +
                         shown(line) + "]" + reference_);
    lower_and_remove_blanks(line);
    if (line.size() <= kLogLifeTimeKey.size()) {
      return;
    }
    int32_t value = leading_number(value_after(line, kLogLifeTimeKey));
    if (log_life_time_taken_) {
      watch_settings.log_life_time = kDefaultLogLifeTime;
      log_openv(WARN, text("log_life_timeの行が複数あり:既定値(", kDefaultLogLifeTime, ")で動作"));
      return;
    }
    log_life_time_taken_ = true;
    if (value < 1 || value > 10) {
      watch_settings.log_life_time = kDefaultLogLifeTime;
      log_openv(WARN, text("log_life_time行の指定が不正だった。[記述内容:", value, "] 既定値：",
                           kDefaultLogLifeTime, "で動作"));
    } else {
      watch_settings.log_life_time = value;
    }
  }

  WatchSettings& watch_settings;
  std::string reference_;
  bool start_collection_taken_ = false;
  bool log_life_time_taken_ = false;
  bool dump_collection_taken_ = false;
};

void log_summary(const WatchSettings& watch_settings) {
  log_openv(INFO, text("動作設定値 ",
                       watch_settings.start_collection() ? " [ログ収集:ON] /" : " [ログ収集:OFF] /",
                       watch_settings.dump_collection() ? " [DUMP収集:ON] /" : " [DUMP収集:OFF] /",
                       " [ログ世代数:", watch_settings.log_life_time, "]"));
}

}  // namespace

void read_watch_config(WatchSettings& watch_settings) {
  watch_settings.collection_flags =
      WatchSettings::kStartCollection | WatchSettings::kDumpCollection;
  watch_settings.log_life_time = kDefaultLogLifeTime;
  auto file = open_discovery_input("watch_for_k.ini", [](int, const std::ios& stream) {
    return "ログ収集コンフィグファイル(watch_for_k.ini)の読み込みに失敗した。" +
           file_state_text("watch_for_k.ini", stream, false);
  });
  if (!file) {
    log_openv(ERROR, "ファイルの読み込み不可");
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
