// The serial-number probe against simulated controllers on loopback addresses of their own.
#include "collect/serial_number.h"

#include "ssh/ssh_exec.h"
#include "support/simulated_controller.h"
#include "support/unit_test.h"

namespace {

// probe starts a controller, overrides its system answer when one is given, logs in and returns
// get_serial_number's result, leaving the serial in the serial member. The controller is local, so
// it stops when probe returns.
class SerialNumberTest : public UnitTest {
 protected:
  int probe(const std::string& address, const std::string& options,
            const std::string& system_output = "") {
    SimulatedController controller(address, options);
    // An empty system_output keeps the controller's own answer, which the --serial option sets.
    if (!system_output.empty()) {
      controller.answer("system", system_output);
    }
    SshSession ssh(address, "maintenance", "ctrl-upkeepstaff");
    EXPECT_EQ(ssh2_connect(ssh), 0);
    int result = get_serial_number(ssh, serial);
    ssh2_disconnect(ssh);
    return result;
  }
  // Each run of the remote command logs one "ssh2_exec done" line, so counting those lines counts
  // the runs.
  int runs_of_the_command() const {
    int runs = 0;
    for (const std::string& line : log_lines()) {
      runs += line.find("ssh2_exec done") != std::string::npos;
    }
    return runs;
  }

  CheckedSerial serial;
};

TEST_F(SerialNumberTest, SerialIsTakenFromTheSystemSummary) {
  const std::pair<const char*, const char*> cases[] = {
      {"--serial 412345", "412345"},
      {"--serial 412345 --crlf", "412345"},
      {"--serial AB12cd34", "AB12cd34"},
      {"--serial 7 --slow-first 300", "7"},
  };
  std::string addresses[] = {"127.0.52.1", "127.0.52.2", "127.0.52.3", "127.0.52.4"};
  int i = 0;
  for (const auto& [options, expected] : cases) {
    // serial is reset so that no case sees the previous case's value.
    serial = CheckedSerial();
    EXPECT_EQ(probe(addresses[i++], options), 0) << options;
    EXPECT_EQ(serial.text(), expected) << options;
  }
  // Only the first case's DEBUG line is checked.
  EXPECT_TRUE(
      logged(" DEBUG: [storage ope ] Serial number information found! -> Get Serial "
             "number(S/N:412345)"));
  EXPECT_TRUE(fake.pauses.empty());
}

// Each output has the marker but carries a value the probe refuses. The refusal ends the probe
// after a single run, with no retry.
TEST_F(SerialNumberTest, UnsafeOrOverlongSerialsEndTheProbeAtOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"Serial# : 123456789\n", "123456789"},
      {"Serial# : \n", ""},
      {"Serial# : 41/../x\n", "41/../x"},
      {"Serial# : 41 42\n", "41 42"},
      // Cut at the marker's length from the line's start: the marker's tail stays in front.
      {"Info Serial# : 4123\n", "l# : 4123"},
      // A serial that would write a log line of its own is shown escaped.
      {"Serial# : 41\r2026/12/13 00:00:00 ERROR: x\n", "41\\r2026/12/13 00:00:00 ERROR: x"},
  };
  std::string addresses[] = {"127.0.52.5", "127.0.52.6", "127.0.52.7",
                             "127.0.52.8", "127.0.52.9", "127.0.52.10"};
  int i = 0;
  for (const auto& [output, shown] : cases) {
    clear_log();
    EXPECT_EQ(probe(addresses[i++], "", output), -1) << output;
    // The ERROR quotes the value as the probe took it.
    EXPECT_TRUE(logged(std::string(" ERROR: [storage ope ] シリアル番号が確認できない(serial:") +
                       shown + ")"))
        << output;
    EXPECT_EQ(runs_of_the_command(), 1) << output;
  }
}

TEST_F(SerialNumberTest, FailingCommandIsTriedFourTimesTenSecondsApart) {
  // With exit status 2 on every run, the probe runs four times and pauses 10000 ms after each; the
  // last log line reports the count 4.
  EXPECT_EQ(probe("127.0.52.11", "--exit-status 2"), -1);
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_EQ(runs_of_the_command(), 4);
  EXPECT_TRUE(logged(" WARN : [storage ope ] raidcom get systemの実行エラー(error:2)"));
  EXPECT_EQ(log_lines().back(), " ERROR: [storage ope ] シリアル番号取得失敗(retry count:4)");
}

// A command that ran into the time limit would only take as long again on the same controller.
TEST_F(SerialNumberTest, CommandAtTheTimeLimitIsNotSentAgain) {
  // A 1000 ms limit with a trickling system answer gives one run and no pause, and the WARN
  // reports error 127.
  fake.environment["ZIVO_SSH_COMMAND_TIME_LIMIT_MS"] = "1000";
  EXPECT_EQ(probe("127.0.52.13", "--trickle --fault-command system"), -1);
  EXPECT_EQ(runs_of_the_command(), 1);
  EXPECT_TRUE(fake.pauses.empty());
  EXPECT_TRUE(logged(" WARN : [storage ope ] raidcom get systemの実行エラー(error:127)"));
}

TEST_F(SerialNumberTest, OutputWithoutTheMarkerIsTriedAgainAtOnce) {
  // "Serial#:" lacks the blank before the colon, so the marker is never found. The probe runs four
  // times but takes no pause between runs.
  EXPECT_EQ(probe("127.0.52.12", "", "Serial#: 412345\n"), -1);
  EXPECT_TRUE(fake.pauses.empty());
  EXPECT_EQ(runs_of_the_command(), 4);
}

}  // namespace
