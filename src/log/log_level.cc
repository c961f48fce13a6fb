#include "log/log_level.h"

#include <istream>
#include <string_view>

#include "log/log.h"
#include "log/message_texts.h"
#include "log/printable_text.h"
#include "platform/cp932.h"
#include "platform/platform.h"

uint8_t read_log_level() {
  auto file = platform().open_input("log_config_for_k.ini", FileMode::kText);
  if (file->fail()) {
    write_log(ERROR, openv_check,
              "実行ログ設定ファイル(log_config.ini)の読み込みに失敗した。" +
                  file_state_text("log_config_for_k.ini", *file, false));
    write_log(ERROR, openv_check, file_cause_text("log_config_for_k.ini", false));
    return INFO;
  }
  // Blanks and tabs are dropped and capitals lowered as the file is read; only so much of what
  // is left is kept that a large file cannot take unbounded memory. Every valid setting is far
  // shorter than the limit.
  constexpr size_t kKeptBound = 4096;
  std::string content;
  char c;
  while (file->get(c)) {
    if (c == ' ' || c == '\t' || content.size() == kKeptBound) {
      continue;
    }
    content.push_back(c);
  }
  // As Notepad saves it: perhaps a UTF-8 byte-order mark before, and a line break after.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (content.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
    content.erase(0, kByteOrderMark.size());
  }
  content.erase(content.find_last_not_of("\r\n") + 1);
  content = ascii_lower(content);

  static const char* const settings[] = {"level=trace", "level=debug", "level=info", "level=warn",
                                         "level=error"};
  for (uint8_t level = TRACE; level <= ERROR; ++level) {
    if (content == settings[level - 1]) {
      return level;
    }
  }
  write_log(WARN, openv_check,
            "実行ログ設定ファイル(log_config.ini)の不正記述を検出した。(記述内容:" +
                printable_text(content) + ")");
  return INFO;
}
