// SSH sessions against simulated controllers on loopback addresses of their own.
#include "ssh/ssh_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "log/log.h"
#include "ssh/ssh_exec.h"
#include "support/simulated_controller.h"
#include "support/unit_test.h"

namespace {

// A silent controller is given up after 300 ms.
constexpr SshLimits kShortLimits{300, kRemoteCommandTimeLimitMs};

// Fixture whose lines_after gives the log lines after the first line holding text, or an empty
// list when no line holds it, so a missing marker shows up as a failed comparison with the
// expected tail.
class SshSessionTest : public UnitTest {
 protected:
  // The log's lines after the one that holds text.
  std::vector<std::string> lines_after(const std::string& text) const {
    auto lines = log_lines();
    auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
    return at == lines.end() ? std::vector<std::string>{}
                             : std::vector<std::string>(at + 1, lines.end());
  }
};

// A successful login and a disconnect leave exactly four log lines; the first holds a hexadecimal
// value and then the address, so only its start and the address part are compared.
TEST_F(SshSessionTest, LoginAndOrderlyShutdown) {
  SimulatedController controller("127.0.50.1");
  SshSession ssh("127.0.50.1", "maintenance", "ctrl-upkeepstaff");
  ASSERT_EQ(ssh2_connect(ssh), 0);
  EXPECT_EQ(ssh.login_failure(), LoginFailure::kNone);
  ssh2_disconnect(ssh);
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind(" INFO : [ssh control ] connect...(0x", 0), 0u);
  EXPECT_NE(lines[0].find(")[127.0.50.1]"), std::string::npos);
  EXPECT_EQ(lines[1], " DEBUG: [ssh control ] socket発見！");
  EXPECT_EQ(lines[2], " DEBUG: [ssh control ] connect成功！");
  // The controller is met for the first time: its host key is pinned before the password goes.
  EXPECT_EQ(lines[3].rfind(" INFO : [ssh control ] ディスクアレイのホスト鍵を初めて記録した。"
                           "[IP:127.0.50.1] SHA256:",
                           0),
            0u);
}

// The tail after the host-key record fixes the order of a refused login: the password error with
// code -18, the session release, the library exit and the network cleanup, and nothing more.
TEST_F(SshSessionTest, RefusedLoginReleasesEverything) {
  SimulatedController controller("127.0.50.2", "--refuse-login");
  SshSession ssh("127.0.50.2", "maintenance", "ctrl-upkeepstaff");
  EXPECT_EQ(ssh2_connect(ssh), 1);
  EXPECT_EQ(ssh.login_failure(), LoginFailure::kPasswordRefused);
  EXPECT_EQ(lines_after("ディスクアレイのホスト鍵を初めて記録した。"),
            (std::vector<std::string>{
                " ERROR: [ssh control ] authentication by password failed:-18",
                " DEBUG: [ssh control ] Release the session, just in case.",
                " DEBUG: [ssh control ] Libssh2 exit",
                " DEBUG: [ssh control ] WinSock Clear",
            }));
}

// This controller accepts logins and only the password is wrong, yet the result and the logged
// code -18 match those of a controller that refuses every login.
TEST_F(SshSessionTest, WrongPasswordIsRefused) {
  SimulatedController controller("127.0.50.3");
  SshSession ssh("127.0.50.3", "maintenance", "wrong");
  EXPECT_EQ(ssh2_connect(ssh), 1);
  EXPECT_EQ(ssh.login_failure(), LoginFailure::kPasswordRefused);
  EXPECT_TRUE(logged(" ERROR: [ssh control ] authentication by password failed:-18"));
}

TEST_F(SshSessionTest, AddressThatDoesNotConnect) {
  SshSession ssh("127.0.50.4", "maintenance", "ctrl-upkeepstaff");
  EXPECT_EQ(ssh2_connect(ssh), 1);
  EXPECT_EQ(ssh.login_failure(), LoginFailure::kConnectionRefused);
  EXPECT_EQ(lines_after("socket発見！"),
            (std::vector<std::string>{
                " ERROR: [ssh control ] failed to connect! check address(error:111)",
                " DEBUG: [ssh control ] Retern for Next IP Connect",
                " DEBUG: [ssh control ] Libssh2 exit",
                " DEBUG: [ssh control ] WinSock Clear",
            }));
}

TEST_F(SshSessionTest, SeveralAddressesAreTriedInResolverOrder) {
  SimulatedController controller("127.0.50.6");
  fake.host_addresses["controller-1"] = {"127.0.50.5", "127.0.50.6", "127.0.50.7"};
  SshSession ssh("controller-1", "maintenance", "ctrl-upkeepstaff");
  ASSERT_EQ(ssh2_connect(ssh), 0);
  ssh2_disconnect(ssh);
  auto lines = log_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("connect...(") != std::string::npos;
                          }),
            2);
  EXPECT_TRUE(logged(" ERROR: [ssh control ] failed to connect! check address(error:111)"));
  EXPECT_TRUE(logged(" DEBUG: [ssh control ] connect成功！"));
  EXPECT_EQ(lines.back().rfind(" INFO : [ssh control ] ディスクアレイのホスト鍵を初めて記録した。"
                               "[IP:controller-1] SHA256:",
                               0),
            0u);
}

// A failure code set for the name makes the fake resolver return -2 with no lookup, so no socket
// line appears, only the code, the name with port 20522, the library exit and the network cleanup.
TEST_F(SshSessionTest, UnresolvableHost) {
  fake.failing_hosts["controller-x"] = -2;
  SshSession ssh("controller-x", "maintenance", "ctrl-upkeepstaff");
  EXPECT_EQ(ssh2_connect(ssh), 1);
  EXPECT_EQ(ssh.login_failure(), LoginFailure::kUnresolved);
  EXPECT_EQ(ssh.login_failure_cause(),
            "原因:コントローラのアドレスを名前解決できなかった。(GumIPaddress.propertiesのアドレスと、"
            "名前ならその解決を確かめること)");
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " ERROR: [ssh control ] getaddrinfo error : -2",
                             " ERROR: [ssh control ] getaddrinfo error : controller-x:20522",
                             " DEBUG: [ssh control ] Libssh2 exit",
                             " DEBUG: [ssh control ] WinSock Clear",
                         }));
}

// A peer that takes the TCP connection and never says a word: the inactivity limit ends the
// handshake.
TEST_F(SshSessionTest, SilentPeerEndsAtTheInactivityLimit) {
  // A bare listening socket on the session's port: the kernel completes the TCP connection through
  // the backlog, but nothing is ever sent, so only the 300 ms limit of kShortLimits ends the wait,
  // with code -9.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(20522);
  inet_pton(AF_INET, "127.0.50.8", &address.sin_addr);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  SshSession ssh("127.0.50.8", "maintenance", "ctrl-upkeepstaff", kShortLimits);
  EXPECT_EQ(ssh2_connect(ssh), 1);
  EXPECT_EQ(ssh.login_failure(), LoginFailure::kTimedOut);
  close(listener);
  EXPECT_TRUE(logged(" ERROR: [ssh control ] failed to establish SSH session:-9"));
}

// A peer that sends line breaks as fast as they are taken and never a version line: the login's
// own limit ends it, though the peer is never silent.
TEST_F(SshSessionTest, NewlineFloodEndsAtTheLoginLimit) {
  SimulatedController flood("127.0.50.14", "--newline-flood");
  // The third limit, 1000 ms, bounds the whole login; the elapsed-time check below shows that it
  // ends the login, not the 3000 ms inactivity limit, which the arriving line breaks keep
  // resetting.
  SshSession ssh("127.0.50.14", "maintenance", "ctrl-upkeepstaff",
                 {3000, kRemoteCommandTimeLimitMs, 1000});
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ssh2_connect(ssh), 1);
  EXPECT_EQ(ssh.login_failure(), LoginFailure::kTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_TRUE(
      logged(" ERROR: [ssh control ] ログインが制限時間(1秒)内に終わらなかったため、接続を切った。"
             "[IP:127.0.50.14]"));
}

// Whatever way a session ends, nothing of it stays open once the object goes: not the socket, not
// the network API, not the library's memory (the sanitizer run sees that).
TEST_F(SshSessionTest, NothingStaysOpenOnceTheSessionGoes) {
  // An answering controller, one that refuses logins, a silent one and a name that fails to
  // resolve; each case ends with or without ssh2_disconnect, some after a command.
  SimulatedController controller("127.0.50.9");
  SimulatedController refusing("127.0.50.10", "--refuse-login");
  SimulatedController silent("127.0.50.11", "--silent");
  fake.failing_hosts["controller-x"] = -2;
  struct Case {
    const char* host;
    bool disconnect;      // ends it with ssh2_disconnect before it goes
    const char* command;  // run once before, on a session that opened
  } cases[] = {
      {"127.0.50.9", true, nullptr},
      {"127.0.50.9", false, "raidcom get system"},
      {"127.0.50.10", false, nullptr},
      {"controller-x", true, nullptr},
      {"127.0.50.11", true, "raidcom get system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    {
      // The session lives only in this block, so its destructor has run before the counters are
      // read; kShortLimits bounds the silent controller's command by the 300 ms inactivity limit.
      SshSession ssh(c.host, "maintenance", "ctrl-upkeepstaff", kShortLimits);
      if (ssh2_connect(ssh) == 0 && c.command != nullptr) {
        std::string output;
        ssh2_exec(ssh, c.command, output);
      }
      if (c.disconnect) {
        ssh2_disconnect(ssh);
      }
    }
    // Both counters of the fake platform must be back at zero whether ssh2_disconnect or only the
    // destructor ended the session.
    EXPECT_EQ(fake.open_sockets, 0);
    EXPECT_EQ(fake.network_users, 0);
  }
}

}  // namespace
