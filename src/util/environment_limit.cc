#include "util/environment_limit.h"

#include <optional>

#include "log/log.h"
#include "log/printable_text.h"
#include "platform/platform.h"

namespace {

constexpr const char* kLimitVariables[] = {
    "ZIVO_COMMAND_TIME_LIMIT_MS", "ZIVO_SSH_INACTIVITY_LIMIT_MS", "ZIVO_SSH_COMMAND_TIME_LIMIT_MS",
    "ZIVO_SSH_LOGIN_LIMIT_MS", "ZIVO_SSH_CONNECT_LIMIT_MS"};
constexpr unsigned kShortestLimitMs = 1000;
constexpr size_t kMostDigits = 9;

// A value in milliseconds; nothing for one that is not taken. 0 would end every command at once.
std::optional<unsigned> limit_of(const std::string& value) {
  if (value.empty() || value.size() > kMostDigits ||
      value.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  unsigned milliseconds = static_cast<unsigned>(std::stoul(value));
  return milliseconds >= kShortestLimitMs ? std::optional<unsigned>(milliseconds) : std::nullopt;
}

}  // namespace

unsigned limit_from_environment(const std::string& name, unsigned fallback) {
  std::optional<std::string> value = platform().get_env(name);
  return value ? limit_of(*value).value_or(fallback) : fallback;
}

void check_environment_limits() {
  for (const char* name : kLimitVariables) {
    std::optional<std::string> value = platform().get_env(name);
    if (value && !limit_of(*value)) {
      write_log(WARN, openv_check,
                std::string("環境変数") + name +
                    "の値は1000以上の整数(ミリ秒)でないため使わず、既定の制限時間とする。(値:" +
                    printable_text(value->substr(0, 32)) + ")");
    }
  }
}
