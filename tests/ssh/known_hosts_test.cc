// Host keys pinned on first use, against simulated controllers that keep their keys in files.
#include "ssh/known_hosts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ssh/ssh_session.h"
#include "support/simulated_controller.h"
#include "support/unit_test.h"

namespace {

class KnownHostsTest : public UnitTest {
 protected:
  // A controller on address with the key of key_file (made on its first start); what it was sent
  // goes to its command log.
  void start(const std::string& address, const std::string& key_file) {
    controller.reset();
    controller = std::make_unique<SimulatedController>(
        address, "--host-key " + absolute(key_file) + " --command-log " + absolute("sent.txt"));
  }
  static std::string absolute(const std::string& path) {
    return std::filesystem::absolute(path).string();
  }
  int connect(const std::string& address) {
    SshSession ssh(address, "maintenance", "ctrl-upkeepstaff");
    int rc = ssh2_connect(ssh);
    if (rc == 0) {
      ssh2_disconnect(ssh);
    }
    return rc;
  }
  // The fingerprint OpenSSH shows for a key file.
  static std::string fingerprint_of(const std::string& key_file) {
    std::string command = "ssh-keygen -lf " + absolute(key_file) + " | cut -d' ' -f2";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[128] = {};
    return pipe && fgets(line, sizeof line, pipe.get()) ? std::string(line, strcspn(line, "\n"))
                                                        : "";
  }
  bool password_sent() const {
    return read_file("sent.txt").find("password login") != std::string::npos;
  }

  std::unique_ptr<SimulatedController> controller;
};

TEST_F(KnownHostsTest, FirstUseThenTheSameKeyThenAnotherKey) {
  const std::string address = "127.0.58.1";
  start(address, "ctl.key");
  ASSERT_EQ(connect(address), 0);
  std::string pinned = read_file(kKnownHostsFile);
  EXPECT_EQ(pinned.rfind("[127.0.58.1]:20522 ssh-ed25519 AAAA", 0), 0u) << pinned;
  EXPECT_EQ(std::system(("ssh-keygen -F '[127.0.58.1]:20522' -f " + absolute(kKnownHostsFile) +
                         " > /dev/null")
                            .c_str()),
            0);
  std::string fingerprint = fingerprint_of("ctl.key");
  ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u);
  EXPECT_TRUE(
      logged(" INFO : [ssh control ] ディスクアレイのホスト鍵を初めて記録した。"
             "[IP:127.0.58.1] " +
             fingerprint));

  // The same controller restarted: the same key, nothing written.
  start(address, "ctl.key");
  ASSERT_EQ(connect(address), 0);
  EXPECT_EQ(read_file(kKnownHostsFile), pinned);
  EXPECT_TRUE(
      logged(" DEBUG: [ssh control ] ディスクアレイのホスト鍵が記録と一致した。"
             "[IP:127.0.58.1] " +
             fingerprint));

  // An impostor at the address gets no password.
  std::remove("sent.txt");
  start(address, "impostor.key");
  EXPECT_EQ(connect(address), 1);
  EXPECT_FALSE(password_sent());
  EXPECT_EQ(read_file(kKnownHostsFile), pinned);
  EXPECT_TRUE(
      logged(" ERROR: [ssh control ] ディスクアレイのホスト鍵が記録と異なるため、"
             "パスワードを送らない。[IP:127.0.58.1] 記録:" +
             fingerprint + " 受信:" + fingerprint_of("impostor.key") +
             " (known_hosts_for_k.txt(1行目))。装置を交換した場合はその行を削除する"
             "(例: ssh-keygen -R \"[127.0.58.1]:20522\" -f known_hosts_for_k.txt)"));

  // After a genuine replacement the operator removes the line: the new key is pinned.
  ASSERT_EQ(std::system(("ssh-keygen -R '[127.0.58.1]:20522' -f " + absolute(kKnownHostsFile) +
                         " > /dev/null 2>&1")
                            .c_str()),
            0);
  ASSERT_EQ(connect(address), 0);
  EXPECT_TRUE(password_sent());
  EXPECT_NE(read_file(kKnownHostsFile), pinned);
}

// A file that cannot be trusted stops every login before the first; one that cannot be written
// stops the login whose key it should record.
TEST_F(KnownHostsTest, DamagedOrUnwritableFile) {
  write_file(kKnownHostsFile, "# pinned keys\n\n[127.0.58.2]:20522 ssh-ed25519 AAAA=garbage x\n");
  EXPECT_TRUE(check_known_hosts_file());  // libssh2 takes the line; the key only fails to match
  write_file(kKnownHostsFile, "# pinned keys\n\nthis is no entry\n");
  EXPECT_FALSE(check_known_hosts_file());
  EXPECT_TRUE(
      logged(" ERROR: [ssh control ] known_hosts_for_k.txtの(3行目)が既知ホストの記述では"
             "ないため、どのディスクアレイにもログインしない。(記述内容:this is no entry)"));
  std::remove(kKnownHostsFile);
  EXPECT_TRUE(check_known_hosts_file());

  start("127.0.58.3", "ctl3.key");
  fake.failing_renames[kKnownHostsFile] = 5;
  EXPECT_EQ(connect("127.0.58.3"), 1);
  EXPECT_FALSE(password_sent());
  EXPECT_FALSE(exists(kKnownHostsFile));
  EXPECT_TRUE(
      logged(" ERROR: [ssh control ] known_hosts_for_k.txtに書き込めないため、"
             "このディスクアレイにはログインしない。"));
}

}  // namespace
