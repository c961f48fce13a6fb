#include "log/log_level.h"

#include <algorithm>
#include <istream>
#include <iterator>

#include "log/log.h"
#include "platform/text_file.h"
#include "util/file_copy.h"

uint8_t read_log_level() {
  auto file = open_text_input("log_config_for_k.ini");
  if (file->fail()) {
    write_log(
        ERROR, openv_check,
        "実行ログ設定ファイル(log_config.ini)の読み込みに失敗した。" + stream_state_text(*file));
    return INFO;
  }
  // The whole file is one short setting; reading stops well past its longest valid form so
  // that a large file cannot take unbounded memory.
  constexpr size_t kReadLimit = 4096;
  std::string content;
  char c;
  while (content.size() < kReadLimit && file->get(c)) {
    content.push_back(c);
  }
  for (char& byte : content) {
    if (byte >= 'A' && byte <= 'Z') {
      byte = static_cast<char>(byte - 'A' + 'a');
    }
  }
  content.erase(std::remove(content.begin(), content.end(), ' '), content.end());
  content.erase(std::remove(content.begin(), content.end(), '\t'), content.end());

  static const char* const settings[] = {"level=trace", "level=debug", "level=info", "level=warn",
                                         "level=error"};
  for (uint8_t level = TRACE; level <= ERROR; ++level) {
    if (content == settings[level - 1]) {
      return level;
    }
  }
  write_log(WARN, openv_check,
            "実行ログ設定ファイル(log_config.ini)の不正記述を検出した。(記述内容:" + content + ")");
  return INFO;
}
