// The limits that the environment changes: only a whole number of at least 1000 ms, or of at
// least 8 MiB for an SSH session's memory.
#include "util/environment_limit.h"

#include "support/unit_test.h"

namespace {

class EnvironmentLimitTest : public UnitTest {};

// A duration is a whole number of at least 1000 ms, a session's memory one of at least 8 MiB;
// any other value leaves the limit at its fallback, with a WARN that quotes it.
TEST_F(EnvironmentLimitTest, OnlyAWholeNumberOfAtLeastTheSmallestIsTaken) {
  const char* const duration = "ZIVO_SSH_COMMAND_TIME_LIMIT_MS";
  const char* const memory = "ZIVO_SSH_SESSION_MEMORY_LIMIT_MB";
  struct Case {
    const char* variable;
    unsigned fallback;
    const char* value;
    unsigned limit;
    const char* warn;  // the whole WARN line, where it is checked
  };
  const Case cases[] = {
      {duration, 7000, "1000", 1000, nullptr},
      {duration, 7000, "3600000", 3600000, nullptr},
      {duration, 7000, "999", 7000, nullptr},
      {duration, 7000, "0", 7000, nullptr},
      {duration, 7000, "", 7000, nullptr},
      {duration, 7000, "-1500", 7000, nullptr},
      {duration, 7000, "1500 ", 7000, nullptr},
      {duration, 7000, "1.5e3", 7000, nullptr},
      {duration, 7000, "abc", 7000, nullptr},
      {duration, 7000, "1234567890", 7000, nullptr},
      {duration, 7000, "0000001000", 7000,
       " WARN : [openv check ] 環境変数ZIVO_SSH_COMMAND_TIME_LIMIT_MSの値は1000以上の整数(ミリ秒)"
       "でないため使わず、既定の制限時間とする。(値:0000001000)"},
      {memory, 32, "8", 8, nullptr},
      {memory, 32, "64", 64, nullptr},
      {memory, 32, "7", 32, nullptr},
      {memory, 32, "0", 32, nullptr},
      {memory, 32, "32MB", 32, nullptr},
      {memory, 32, "", 32,
       " WARN : [openv check ] 環境変数ZIVO_SSH_SESSION_MEMORY_LIMIT_MBの値は8以上の整数(MiB)で"
       "ないため使わず、既定の上限とする。(値:)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    clear_log();
    fake.environment.clear();
    fake.environment[c.variable] = c.value;
    EXPECT_EQ(limit_from_environment(c.variable, c.fallback), c.limit);
    check_environment_limits();
    EXPECT_EQ(log_lines().size(), c.limit == c.fallback ? 1u : 0u);
    if (c.warn != nullptr) {
      EXPECT_EQ(log_lines(), std::vector<std::string>{c.warn});
    }
  }
  fake.environment.clear();
  EXPECT_EQ(limit_from_environment("ZIVO_COMMAND_TIME_LIMIT_MS", 7000), 7000u);
}

}  // namespace
