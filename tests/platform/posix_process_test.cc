// Starting children: a start that cannot be prepared or found fails with the reason, and a
// started child is waited for with its status.
#include "platform/posix_process.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SpawnProcess, FailuresComeBackWithTheirReason) {
  struct Case {
    std::vector<std::string> arguments;
    ChildStreams streams;
    int error;
  };
  const Case cases[] = {
      {{"zivo-no-such-program"}, {}, ENOENT},
      {{"true"}, {1 << 30, -1, -1}, EBADF},  // no such descriptor can exist
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(spawn_process(c.arguments, c.streams, true), -1) << c.arguments[0];
    EXPECT_EQ(errno, c.error) << c.arguments[0];
  }
}

TEST(SpawnProcess, AStartedChildIsWaitedForWithItsStatus) {
  pid_t pid = spawn_process({"sh", "-c", "exit 7"}, {}, true);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_process(pid), 7);
}

}  // namespace
