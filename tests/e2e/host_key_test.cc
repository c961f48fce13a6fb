// Host keys pinned on first use, in whole passes over a site whose controllers keep their keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/simulated_site.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A site of two arrays after a first pass, which pinned the keys of the controllers it met; its
// log emptied.
struct PinnedSite {
  explicit PinnedSite(const std::string& network) : site("--arrays 2 --network " + network) {
    site.start_controllers();
    EXPECT_EQ(site.program->run().exit_status, 0);
    site.program->write("ZIVO_WATCH_EXEC_for_k.log", "");
  }
  // Starts the controllers again, the one at address with a key of someone else's.
  void replace_controller(const std::string& address) {
    site.controllers.clear();
    site.start_controllers({}, {{address, impostor()}});
  }
  std::string impostor() const {
    return " --host-key " + site.path("impostor.key") + " --command-log " + sent;
  }

  SimulatedSite site;
  const std::string known_hosts = site.path("program/known_hosts_for_k.txt");
  const std::string sent = site.path("sent.txt");
};

// A controller replaced by someone else's machine gets no password; the array is collected
// through its other controller, or not at all when both were replaced; the operator's
// "ssh-keygen -R" after a genuine replacement pins the new key.
TEST(HostKeyEndToEnd, AControllerWithAnotherKeyGetsNoPassword) {
  PinnedSite pinned_site("80");
  SimulatedSite& site = pinned_site.site;
  const std::string& sent = pinned_site.sent;
  std::string pinned = read_all(pinned_site.known_hosts);
  // One entry per controller met: each array was collected on its CTL1.
  EXPECT_EQ(std::count(pinned.begin(), pinned.end(), '\n'), 2) << pinned;
  EXPECT_NE(pinned.find("[127.80.1.1]:20522 ssh-ed25519 "), std::string::npos);

  struct Pass {
    const char* name;
    std::map<std::string, std::string> impostors;  // address -> the key file of the impostor
    int collected;
    const char* collected_through;
  };
  const std::string impostor = pinned_site.impostor();
  const Pass passes[] = {
      {"CTL1 replaced", {{"127.80.1.1", impostor}}, 2, "127.80.1.2"},
      {"both replaced", {{"127.80.1.1", impostor}, {"127.80.1.2", impostor}}, 1, nullptr},
  };
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.name);
    site.controllers.clear();
    fs::remove(sent);
    site.start_controllers({}, pass.impostors);
    EXPECT_EQ(site.program->run().exit_status, 0);
    auto lines = site.program->log_lines();
    EXPECT_EQ(count_lines(lines,
                          "ERROR: [ssh control ] ディスクアレイのホスト鍵が記録と異なるため、"
                          "パスワードを送らない。[IP:127.80.1.1]"),
              1);
    EXPECT_GE(count_lines(lines,
                          "ERROR: [storage ope ] 原因:ホスト鍵を確かめられなかったため、"
                          "パスワードを送らなかった。"),
              1);
    EXPECT_EQ(read_all(sent).find("password login"), std::string::npos);
    EXPECT_EQ(count_lines(lines, "監視対象の装置2台のうち" + std::to_string(pass.collected) + "台"),
              1);
    if (pass.collected_through != nullptr) {
      EXPECT_EQ(count_lines(lines, std::string("ディスクアレイへのログインに成功した(Session "
                                               "create)。[IP:") +
                                       pass.collected_through),
                1);
    } else {
      EXPECT_EQ(count_lines(lines, "WARN : [openv check ] ログを収集できなかった装置:410001"), 1);
    }
    site.program->write("ZIVO_WATCH_EXEC_for_k.log", "");
  }

  // The controller was replaced for good: its line removed, the new key is pinned at once.
  ASSERT_EQ(std::system(("ssh-keygen -R '[127.80.1.1]:20522' -f '" + pinned_site.known_hosts +
                         "' > /dev/null 2>&1")
                            .c_str()),
            0);
  pinned_site.replace_controller("127.80.1.1");
  EXPECT_EQ(site.program->run().exit_status, 0);
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines,
                        "INFO : [ssh control ] ディスクアレイのホスト鍵を初めて記録した。"
                        "[IP:127.80.1.1] SHA256:"),
            1);
  EXPECT_EQ(count_lines(lines, "監視対象の装置2台のうち2台"), 1);
  EXPECT_NE(read_all(sent).find("password login"), std::string::npos);
}

// A file hashed with ssh-keygen -H, as OpenSSH users keep theirs: the pinned keys still match,
// and a replaced controller is refused with its line named, the pass going on to the other.
TEST(HostKeyEndToEnd, AHashedFileStillPinsAndRefuses) {
  PinnedSite pinned_site("82");
  SimulatedSite& site = pinned_site.site;
  const std::string& known_hosts = pinned_site.known_hosts;
  ASSERT_EQ(std::system(("ssh-keygen -H -f '" + known_hosts + "' > /dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(read_all(known_hosts).find("127.82."), std::string::npos);

  pinned_site.replace_controller("127.82.1.1");
  EXPECT_EQ(site.program->run().exit_status, 0);
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines,
                        "ERROR: [ssh control ] ディスクアレイのホスト鍵が記録と異なるため、"
                        "パスワードを送らない。[IP:127.82.1.1] 記録:ssh-ed25519 SHA256:"),
            1);
  EXPECT_EQ(count_lines(lines,
                        "(known_hosts_for_k.txt(1行目))。装置を交換した場合はその行を削除"
                        "する(例: ssh-keygen -R \"[127.82.1.1]:20522\""),
            1);
  EXPECT_EQ(read_all(pinned_site.sent).find("password login"), std::string::npos);
  EXPECT_EQ(
      count_lines(lines, "ディスクアレイへのログインに成功した(Session create)。[IP:127.82.1.2]"),
      1);
  EXPECT_EQ(count_lines(lines, "監視対象の装置2台のうち2台"), 1);
}

// A known_hosts file that cannot be trusted stops every login before the first connect, and an
// impostor at CTL2 gets no password: a line that is no key, and lines that end in a lone CR, as
// an old Mac editor writes them (read as one line, they would hide every pin after the first).
TEST(HostKeyEndToEnd, AnUntrustworthyFileStopsEveryLogin) {
  struct Case {
    const char* network;
    std::string (*damage)(std::string content);
    const char* error;
  };
  const Case cases[] = {
      {"81", [](std::string) { return std::string("[127.81.1.1]:20522 ssh-ed25519\n"); },
       "known_hosts_for_k.txtの(1行目)が既知ホストの記述ではない"},
      {"87",
       [](std::string content) {
         std::replace(content.begin(), content.end(), '\n', '\r');
         return content;
       },
       "known_hosts_for_k.txtの(1行目)が既知ホストの記述ではない(LFを伴わないCRを含む)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    PinnedSite pinned_site(c.network);
    const std::string damaged = c.damage(read_all(pinned_site.known_hosts));
    std::ofstream(pinned_site.known_hosts, std::ios::binary) << damaged;
    pinned_site.replace_controller(std::string("127.") + c.network + ".1.2");
    EXPECT_EQ(pinned_site.site.program->run().exit_status, 255);
    auto lines = pinned_site.site.program->log_lines();
    EXPECT_EQ(count_lines(lines, c.error), 1);
    EXPECT_EQ(count_lines(lines, "connect..."), 0);
    EXPECT_EQ(read_all(pinned_site.sent).find("password login"), std::string::npos);
  }
}

// A controller with older firmware (diffie-hellman-group14-sha1, aes128-cbc, hmac-sha1, ssh-rsa
// only): without ssh_legacy_algorithms the log says which kind it lacks and what it offers, and no
// password goes; with it the array is collected and the log names the older methods used, while
// a modern controller beside it still logs in with none of them.
TEST(HostKeyEndToEnd, AnOlderControllerNeedsTheSwitch) {
  SimulatedSite site("--arrays 2 --network 89");
  ASSERT_EQ(
      std::system(
          ("ssh-keygen -q -t rsa -N '' -f '" + site.path("older.key") + "' > /dev/null").c_str()),
      0);
  const std::string sent = site.path("sent.txt");
  const std::string older = " --host-key " + site.path("older.key") +
                            " --kex diffie-hellman-group14-sha1 --ciphers aes128-cbc"
                            " --macs hmac-sha1 --host-key-algorithms ssh-rsa --command-log " +
                            sent;
  site.start_controllers({"127.89.1.2"}, {{"127.89.1.1", older}});

  EXPECT_EQ(site.program->run().exit_status, 0);
  auto lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines,
                        "ERROR: [storage ope ] 原因:コントローラと共通の鍵交換の方式がない。"
                        "(コントローラの提示:diffie-hellman-group14-sha1"),
            1);
  EXPECT_EQ(count_lines(lines, "watch_for_k.iniでssh_legacy_algorithms=onとすると古い方式も使う。"),
            1);
  EXPECT_EQ(read_all(sent).find("password login"), std::string::npos);
  EXPECT_EQ(count_lines(lines, "監視対象の装置2台のうち1台"), 1);

  site.program->write("ZIVO_WATCH_EXEC_for_k.log", "");
  std::ofstream(site.path("program/watch_for_k.ini"), std::ios::app)
      << "ssh_legacy_algorithms=on\r\n";
  EXPECT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  lines = site.program->log_lines();
  EXPECT_EQ(count_lines(lines, "WARN : [ssh control ] ssh_legacy_algorithms=onのため、"), 1);
  EXPECT_EQ(count_lines(lines,
                        "WARN : [ssh control ] 古いSSHアルゴリズムでログインした。[IP:127.89.1.1] "
                        "鍵交換:diffie-hellman-group14-sha1 ホスト鍵:ssh-rsa 暗号:aes128-cbc "
                        "MAC:hmac-sha1"),
            1);
  EXPECT_EQ(count_lines(lines, "古いSSHアルゴリズムでログインした。[IP:127.89.2."), 0);
  EXPECT_EQ(count_lines(lines, "監視対象の装置2台のうち2台"), 1);
  EXPECT_NE(read_all(sent).find("password login"), std::string::npos);
  // The older controller's RSA key is pinned as any key is.
  EXPECT_NE(
      read_all(site.path("program/known_hosts_for_k.txt")).find("[127.89.1.1]:20522 ssh-rsa "),
      std::string::npos);
}

}  // namespace
