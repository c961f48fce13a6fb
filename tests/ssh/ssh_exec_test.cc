// Remote commands against simulated controllers on loopback addresses of their own.
#include "ssh/ssh_exec.h"

#include <random>

#include "log/log.h"
#include "support/simulated_controller.h"
#include "support/unit_test.h"

namespace {

class SshExecTest : public UnitTest {
 protected:
  // Starts a controller on address and logs in.
  void start(const std::string& address, const std::string& options = "",
             const SshLimits& limits = ssh_limits_from_environment()) {
    controller = std::make_unique<SimulatedController>(address, options);
    ssh = std::make_unique<SshSession>(address, "maintenance", "ctrl-upkeepstaff", limits);
    ASSERT_EQ(ssh2_connect(*ssh), 0);
  }
  void TearDown() override {
    if (ssh) {
      ssh2_disconnect(*ssh);
    }
    ssh.reset();
    controller.reset();
    UnitTest::TearDown();
  }

  static std::string random_bytes(size_t size) {
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
      byte = static_cast<char>(generator());
    }
    return bytes;
  }

  std::unique_ptr<SimulatedController> controller;
  std::unique_ptr<SshSession> ssh;
  std::string output;  // of the last command
};

// An older controller that offers only AES-CTR is still served, with its SHA-2 MACs.
TEST_F(SshExecTest, AControllerThatOffersOnlyAesCtrIsServed) {
  const std::pair<const char*, const char*> cases[] = {{"127.0.50.12", "aes128-ctr"},
                                                       {"127.0.50.13", "aes256-ctr,aes192-ctr"}};
  for (const auto& [address, ciphers] : cases) {
    SCOPED_TRACE(ciphers);
    start(address, std::string("--ciphers ") + ciphers);
    EXPECT_EQ(ssh2_exec(*ssh, "raidcom get system", output), 0);
    EXPECT_NE(output.find("Serial# : "), std::string::npos);
    ssh2_disconnect(*ssh);
    ssh.reset();
  }
}

TEST_F(SshExecTest, OutputsOfEverySizeArriveByteForByte) {
  start("127.0.51.1");
  const size_t sizes[] = {0, 1, 4096, 4097, 70000, kMaxKeptOutput};
  for (size_t size : sizes) {
    std::string expected = random_bytes(size);
    controller->answer("blob", expected);
    EXPECT_EQ(ssh2_exec(*ssh, "raidcom get blob", output), 0) << size;
    EXPECT_TRUE(output == expected) << size;  // no diff of megabytes in the report
    EXPECT_TRUE(logged(text(" TRACE: [ssh control ] EXIT: 0 bytecount:", size))) << size;
  }
  auto lines = log_lines();
  EXPECT_EQ(lines[lines.size() - 2], " DEBUG: [ssh control ] libssh2_channel_free:0");
  EXPECT_EQ(lines.back(), " TRACE: [ssh control ] ssh2_exec done");
}

// An output the program would keep in memory beyond its bound is a failed read, not a truncation.
TEST_F(SshExecTest, OutputOverTheKeptBoundIsAFailedRead) {
  start("127.0.51.7");
  controller->answer("blob", random_bytes(kMaxKeptOutput + 1));
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get blob", output), 127);
  EXPECT_TRUE(logged(text(" ERROR: [ssh control ] libssh2_channel_read Error: output over ",
                          kMaxKeptOutput, " bytes")));
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get system", output), 0);  // the session goes on
}

// What a command writes to its standard error, however much, is not part of its output and never
// holds the channel up.
TEST_F(SshExecTest, StandardErrorIsDropped) {
  start("127.0.51.8", "--stderr 5000000");
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get system", output), 0);
  EXPECT_EQ(output.rfind("STS ", 0), 0u);
  EXPECT_EQ(output.find('e' + std::string("eee")), std::string::npos);
}

TEST_F(SshExecTest, ExitStatusComesBackWithTheOutput) {
  start("127.0.51.2", "--exit-status 3");
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get system", output), 3);
  EXPECT_NE(output.find("Serial# : "), std::string::npos);
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get nothing", output), 3);
  EXPECT_EQ(output, "");
}

TEST_F(SshExecTest, UnknownCommandFails) {
  start("127.0.51.3");
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get nothing", output), 1);
  EXPECT_EQ(ssh2_exec(*ssh, "shutdown now", output), 127);
}

TEST_F(SshExecTest, ExitSignalGives127) {
  start("127.0.51.4", "--exit-signal KILL");
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get system", output), 127);
  EXPECT_TRUE(logged(" ERROR: [ssh control ] Got signal: KILL"));
  EXPECT_TRUE(logged(" DEBUG: [ssh control ] libssh2_channel_free:0"));
}

// A channel closed in the middle of the answer without an exit status is no success, however
// orderly the close: libssh2 alone would answer 0.
TEST_F(SshExecTest, ChannelClosedWithoutStatusGives127) {
  start("127.0.51.9", "--no-status-after 100 --fault-command system");
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get system", output), 127);
  EXPECT_FALSE(output.empty());
  EXPECT_LE(output.size(), 100u);  // the cut answer
  EXPECT_TRUE(
      logged(" ERROR: [ssh control ] リモートコマンドの終了ステータスが届かないまま、チャネルが"
             "閉じられた。(raidcom get system)"));
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get ldev -ldev_id 1", output), 0);  // the others do end
}

// A server may end the output before it sends the exit status (OpenSSH's does when the command
// exits after closing its output): the status is awaited, not lost to a close of ours.
TEST_F(SshExecTest, StatusAfterTheEndOfOutputIsAwaited) {
  start("127.0.51.10", "--status-after-eof 200 --exit-status 3 --fault-command ldev");
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get system", output), 0);
  EXPECT_NE(output.find("Serial# : "), std::string::npos);
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get ldev -ldev_id 1", output), 3);
  for (const std::string& line : log_lines()) {
    EXPECT_EQ(line.find(" ERROR: "), std::string::npos) << line;
  }
}

TEST_F(SshExecTest, DroppedConnectionGives127WithTheReadError) {
  start("127.0.51.5", "--drop-after 3000 --fault-command blob");
  controller->answer("blob", random_bytes(100000));
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get blob", output), 127);
  bool read_error = false;
  for (const std::string& line : log_lines()) {
    read_error =
        read_error || line.rfind(" ERROR: [ssh control ] libssh2_channel_read Error:", 0) == 0;
  }
  EXPECT_TRUE(read_error);
  EXPECT_TRUE(logged(" TRACE: [ssh control ] ssh2_exec done"));
  EXPECT_NE(log_lines().back().find("libssh2_channel_get_exit_status:"), std::string::npos);
}

TEST_F(SshExecTest, SilentControllerEndsAtTheInactivityLimit) {
  start("127.0.51.6", "--silent", {500, kRemoteCommandTimeLimitMs});
  EXPECT_EQ(ssh2_exec(*ssh, "raidcom get system", output), 1);
  EXPECT_TRUE(logged(" ERROR: [ssh control ] libssh2_channel_open_session Error: channel == NULL"));
}

// Each way a command can fail is named beside the result the log prints: a status of its own, no
// status, a broken transport, the time limit.
TEST_F(SshExecTest, EachFailureIsNamed) {
  struct Case {
    const char* address;
    const char* options;
    const char* command;
    int result;
    ExecFailure failure;
  };
  const Case cases[] = {
      {"127.0.51.11", "", "raidcom get nothing", 1, ExecFailure::kNone},
      {"127.0.51.13", "--exit-signal KILL", "raidcom get system", 127, ExecFailure::kNoStatus},
      {"127.0.51.14", "--drop-after 0 --fault-command system", "raidcom get system", 127,
       ExecFailure::kBrokenTransport},
      {"127.0.51.15", "--trickle --fault-command system", "raidcom get system", 127,
       ExecFailure::kTimeLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    start(c.address, c.options, SshLimits{kInactivityLimitMs, 1000});
    ExecFailure failure = ExecFailure::kNone;
    EXPECT_EQ(ssh2_exec(*ssh, c.command, output, failure), c.result);
    EXPECT_EQ(failure, c.failure);
    ssh2_disconnect(*ssh);
  }
}

}  // namespace
