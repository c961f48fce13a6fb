// The limits that the environment changes: only a whole number of at least 1000 ms, or of at
// least 8 MiB for an SSH session's memory.
#include "util/environment_limit.h"

#include "support/unit_test.h"

namespace {

class EnvironmentLimitTest : public UnitTest {};

TEST_F(EnvironmentLimitTest, OnlyAWholeNumberOfAtLeastASecondIsTaken) {
  const std::pair<const char*, unsigned> cases[] = {
      {"1000", 1000}, {"3600000", 3600000}, {"999", 7000},        {"0", 7000},
      {"", 7000},     {"-1500", 7000},      {"1500 ", 7000},      {"1.5e3", 7000},
      {"abc", 7000},  {"1234567890", 7000}, {"0000001000", 7000},
  };
  for (const auto& [value, limit] : cases) {
    SCOPED_TRACE(value);
    clear_log();
    fake.environment["ZIVO_SSH_COMMAND_TIME_LIMIT_MS"] = value;
    EXPECT_EQ(limit_from_environment("ZIVO_SSH_COMMAND_TIME_LIMIT_MS", 7000), limit);
    check_environment_limits();
    EXPECT_EQ(log_lines().size(), limit == 7000 ? 1u : 0u);
  }
  EXPECT_EQ(log_lines(), std::vector<std::string>{
                             " WARN : [openv check ] 環境変数ZIVO_SSH_COMMAND_TIME_LIMIT_MSの値は"
                             "1000以上の整数(ミリ秒)でないため使わず、既定の制限時間とする。"
                             "(値:0000001000)"});
  fake.environment.clear();
  EXPECT_EQ(limit_from_environment("ZIVO_COMMAND_TIME_LIMIT_MS", 7000), 7000u);
}

TEST_F(EnvironmentLimitTest, ASessionsMemoryIsAWholeNumberOfAtLeast8MiB) {
  const std::pair<const char*, unsigned> cases[] = {{"8", 8},  {"64", 64},   {"7", 32},
                                                    {"0", 32}, {"32MB", 32}, {"", 32}};
  for (const auto& [value, limit] : cases) {
    SCOPED_TRACE(value);
    clear_log();
    fake.environment["ZIVO_SSH_SESSION_MEMORY_LIMIT_MB"] = value;
    EXPECT_EQ(limit_from_environment("ZIVO_SSH_SESSION_MEMORY_LIMIT_MB", 32), limit);
    check_environment_limits();
    EXPECT_EQ(log_lines().size(), limit == 32 ? 1u : 0u);
  }
  EXPECT_EQ(log_lines(), std::vector<std::string>{
                             " WARN : [openv check ] 環境変数ZIVO_SSH_SESSION_MEMORY_LIMIT_MBの値は"
                             "8以上の整数(MiB)でないため使わず、既定の上限とする。(値:)"});
}

}  // namespace
