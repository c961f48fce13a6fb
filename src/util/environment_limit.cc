#include "util/environment_limit.h"

#include <optional>

#include "log/log.h"
#include "log/printable_text.h"
#include "platform/platform.h"

namespace {

// A limit variable: the smallest value taken (0 would end every command at once, and a session
// needs room for its channels' windows), and what the WARN of a value not taken says of it.
struct LimitVariable {
  const char* name;
  unsigned smallest;
  const char* rule;
};

constexpr const char* kDurationRule =
    "の値は1000以上の整数(ミリ秒)でないため使わず、既定の制限時間とする。";
constexpr LimitVariable kLimitVariables[] = {
    {"ZIVO_COMMAND_TIME_LIMIT_MS", 1000, kDurationRule},
    {"ZIVO_SSH_INACTIVITY_LIMIT_MS", 1000, kDurationRule},
    {"ZIVO_SSH_COMMAND_TIME_LIMIT_MS", 1000, kDurationRule},
    {"ZIVO_SSH_LOGIN_LIMIT_MS", 1000, kDurationRule},
    {"ZIVO_SSH_CONNECT_LIMIT_MS", 1000, kDurationRule},
    {"ZIVO_SSH_SESSION_MEMORY_LIMIT_MB", 8,
     "の値は8以上の整数(MiB)でないため使わず、既定の上限とする。"}};
constexpr size_t kMostDigits = 9;

const LimitVariable* limit_variable(const std::string& name) {
  for (const LimitVariable& variable : kLimitVariables) {
    if (name == variable.name) {
      return &variable;
    }
  }
  return nullptr;
}

// The value of a variable; nothing for one that is not taken.
std::optional<unsigned> limit_of(const LimitVariable& variable, const std::string& value) {
  if (value.empty() || value.size() > kMostDigits ||
      value.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  unsigned limit = static_cast<unsigned>(std::stoul(value));
  return limit >= variable.smallest ? std::optional<unsigned>(limit) : std::nullopt;
}

}  // namespace

unsigned limit_from_environment(const std::string& name, unsigned fallback) {
  const LimitVariable* variable = limit_variable(name);
  std::optional<std::string> value = platform().get_env(name);
  return variable && value ? limit_of(*variable, *value).value_or(fallback) : fallback;
}

void check_environment_limits() {
  for (const LimitVariable& variable : kLimitVariables) {
    std::optional<std::string> value = platform().get_env(variable.name);
    if (value && !limit_of(variable, *value)) {
      write_log(WARN, openv_check,
                std::string("環境変数") + variable.name + variable.rule +
                    "(値:" + printable_text(value->substr(0, 32)) + ")");
    }
  }
}
