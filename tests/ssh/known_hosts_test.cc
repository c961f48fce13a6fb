// Host keys pinned on first use, against simulated controllers that keep their keys in files.
#include "ssh/known_hosts.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "ssh/ssh_session.h"
#include "support/simulated_controller.h"
#include "support/simulated_site.h"
#include "support/unit_test.h"

namespace {

std::string absolute(const std::string& path) {
  return std::filesystem::absolute(path).string();
}

// A hashed host name of name as OpenSSH writes one ("|1|salt|HMAC-SHA1"), but with a salt of
// salt_size bytes.
std::string hashed_host(const std::string& name, size_t salt_size) {
  std::string salt(salt_size, '\x5a');
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()),
       reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest, &length);
  auto base64 = [](const unsigned char* bytes, size_t size) {
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    text.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                                    bytes, static_cast<int>(size))));
    return text;
  };
  return "|1|" + base64(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) + "|" +
         base64(digest, length);
}

class KnownHostsTest : public UnitTest {
 protected:
  // A controller on address with the keys of key_files (separated by blanks; an ed25519 key is
  // made on its first start); what it was sent goes to its command log.
  void start(const std::string& address, const std::string& key_files) {
    controller.reset();
    std::string options = " --command-log " + absolute("sent.txt");
    std::istringstream files(key_files);
    for (std::string file; files >> file;) {
      options += " --host-key " + absolute(file);
    }
    controller = std::make_unique<SimulatedController>(address, options);
  }
  int connect(const std::string& address) {
    SshSession ssh(address, "maintenance", "ctrl-upkeepstaff");
    int rc = ssh2_connect(ssh);
    if (rc == 0) {
      ssh2_disconnect(ssh);
    }
    return rc;
  }
  // A key file of a type made with ssh-keygen ("ed25519", "rsa", "ecdsa").
  static std::string make_key(const std::string& name, const std::string& type) {
    std::system(
        ("ssh-keygen -q -t " + type + " -N '' -f " + absolute(name) + " > /dev/null").c_str());
    return name;
  }
  // "<type> <key>" of a key file, as a known-hosts line has it after the host names.
  static std::string public_key(const std::string& key_file) {
    return output_of("ssh-keygen -y -f " + absolute(key_file) + " | cut -d' ' -f1,2 | tr -d '\\n'");
  }
  // The fingerprint OpenSSH shows for a key file.
  static std::string fingerprint_of(const std::string& key_file) {
    return output_of("ssh-keygen -lf " + absolute(key_file) + " | cut -d' ' -f2 | tr -d '\\n'");
  }
  bool password_sent() const {
    return read_file("sent.txt").find("password login") != std::string::npos;
  }
  // text with "{host}" as "[address]:20522", "{address}" as address, and "{salted16}" as the
  // hashed "[address]:20522" with a salt of 16 bytes.
  static std::string filled(std::string text, const std::string& address) {
    for (auto [from, to] : {std::pair<std::string, std::string>{
                                "{salted16}", hashed_host("[" + address + "]:20522", 16)},
                            {"{host}", "[{address}]:20522"},
                            {"{address}", address}}) {
      for (size_t at; (at = text.find(from)) != std::string::npos;) {
        text.replace(at, from.size(), to);
      }
    }
    return text;
  }
  // Writes the known-hosts file, through ssh-keygen -H when hashed.
  void write_known_hosts(const std::string& content, bool hashed) {
    write_file(kKnownHostsFile, content);
    if (hashed) {
      ASSERT_EQ(std::system(
                    ("ssh-keygen -H -f " + absolute(kKnownHostsFile) + " >/dev/null 2>&1").c_str()),
                0);
    }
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
             "パスワードを送らない。[IP:127.0.58.1] 記録:ssh-ed25519 " +
             fingerprint + " 受信:ssh-ed25519 " + fingerprint_of("impostor.key") +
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

// What the file may hold, against controllers with real keys of each type: only a key pinned for
// the address gets the password, and every refusal names the address, the line and what to do.
TEST_F(KnownHostsTest, WhatTheFileHoldsAgainstTheKeyOffered) {
  make_key("ed.key", "ed25519");
  make_key("other_ed.key", "ed25519");
  make_key("rsa.key", "rsa");
  make_key("ecdsa.key", "ecdsa");
  const std::string ed = public_key("ed.key");
  const std::string rsa = public_key("rsa.key");
  ASSERT_EQ(ed.rfind("ssh-ed25519 AAAA", 0), 0u);
  ASSERT_EQ(rsa.rfind("ssh-rsa AAAA", 0), 0u);
  // {host} stands for "[address]:20522", {address} for the address.
  struct Case {
    const char* name;
    std::string file;
    const char* offered;  // the controller's key files
    bool hashed;          // the file goes through ssh-keygen -H first
    bool logged_in;
    std::string message;  // a line of the log that holds this
  };
  const std::string refused = "が既知ホストの記述ではない(";
  const std::string other_type =
      "ディスクアレイが記録した種類のホスト鍵を示さないため、パスワード"
      "を送らない。[IP:{address}] 記録:";
  const std::string differs = "ディスクアレイのホスト鍵が記録と異なるため、パスワードを送らない。";
  const Case cases[] = {
      {"ed25519 pinned, RSA offered", "{host} " + ed + "\n", "rsa.key", false, false,
       other_type + "ssh-ed25519 known_hosts_for_k.txt(1行目)。装置を交換した場合はその行を削除"
                    "する(例: ssh-keygen -R \"[{address}]:20522\" -f known_hosts_for_k.txt)"},
      {"RSA pinned, ECDSA offered", "# kept\n{host} " + rsa + "\n", "ecdsa.key", false, false,
       other_type + "ssh-rsa known_hosts_for_k.txt(2行目)"},
      {"RSA pinned, a controller with RSA and ed25519 keys", "{host} " + rsa + "\n",
       "ed.key rsa.key", false, true, "ディスクアレイのホスト鍵が記録と一致した。"},
      {"the offered key revoked", "@revoked {host} " + ed + "\n", "ed.key", false, false,
       "ディスクアレイのホスト鍵は失効した鍵として記録されているため、パスワードを送らない。"
       "[IP:{address}] ssh-ed25519 "},
      {"another key revoked", "@revoked {host} " + rsa + "\n{host} " + ed + "\n", "ed.key", false,
       true, "ディスクアレイのホスト鍵が記録と一致した。"},
      {"a byte-order mark", "\xEF\xBB\xBF{host} " + ed + "\n", "ed.key", false, true,
       "ディスクアレイのホスト鍵が記録と一致した。"},
      {"NUL bytes", std::string(64, '\0'), "ed.key", false, false,
       "known_hosts_for_k.txtの(1行目)" + refused + "NULバイトを含む)"},
      {"old Mac line ends (a lone CR)", "# kept\r{host} " + ed + "\r", "ed.key", false, false,
       "known_hosts_for_k.txtの(1行目)" + refused + "LFを伴わないCRを含む)"},
      {"CR LF line ends", "# kept\r\n{host} " + ed + "\r\n", "ed.key", false, true,
       "ディスクアレイのホスト鍵が記録と一致した。"},
      {"a line that is no entry", "this is not a known hosts line\n", "ed.key", false, false,
       "known_hosts_for_k.txtの(1行目)" + refused + "鍵の種類(is)を知らない)"},
      {"a key that does not decode", "{host} ssh-ed25519 AAAA=garbage\n", "ed.key", false, false,
       refused + "鍵を読めない)"},
      {"a key of another type than its line says", "{host} ssh-rsa " + ed.substr(12) + "\n",
       "ed.key", false, false, refused + "鍵を読めない)"},
      {"a certificate authority", "@cert-authority * " + ed + "\n", "ed.key", false, false,
       refused + "この印(@cert-authority)の行は使えない)"},
      {"hashed, the same key", "{host} " + ed + "\n", "ed.key", true, true,
       "ディスクアレイのホスト鍵が記録と一致した。"},
      {"hashed, another key", "# kept\n{host} " + ed + "\n", "other_ed.key", true, false,
       differs + "[IP:{address}] 記録:ssh-ed25519 "},
      {"a plain entry without the port, another key", "{address} " + ed + "\n", "other_ed.key",
       false, false,
       "(known_hosts_for_k.txt(1行目))。装置を交換した場合はその行を削除する(例: ssh-keygen -R "
       "\"{address}\" -f known_hosts_for_k.txt)"},
      {"a wildcard entry, another key", "127.0.59.*,!127.0.59.99 " + ed + "\n", "other_ed.key",
       false, false, "(known_hosts_for_k.txt(1行目))。装置を交換した場合はその行を削除する"},
      {"a negated entry does not apply", "!{host},!{address},* " + ed + "\n", "other_ed.key", false,
       true, "ディスクアレイのホスト鍵を初めて記録した。"},
      {"the entry for the port decides before one without it",
       "{host} " + public_key("other_ed.key") + "\n{address} " + ed + "\n", "ed.key", false, false,
       differs + "[IP:{address}] 記録:ssh-ed25519 " + fingerprint_of("other_ed.key")},
      {"without the port only when none names it", "{address} " + ed + "\n", "ed.key", false, true,
       "ディスクアレイのホスト鍵が記録と一致した。"},
      {"a hashed name whose salt is not 20 bytes", "{salted16} " + ed + "\n", "ed.key", false,
       false,
       "known_hosts_for_k.txtの(1行目)" + refused + "ハッシュ化したホスト名の塩が20バイトでない)"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string address = "127.0.59." + std::to_string(++number);
    write_known_hosts(filled(c.file, address), c.hashed);
    ASSERT_TRUE(!c.hashed || read_file(kKnownHostsFile).find(address) == std::string::npos);
    std::remove("sent.txt");
    clear_log();
    start(address, c.offered);
    EXPECT_EQ(connect(address), c.logged_in ? 0 : 1);
    EXPECT_EQ(password_sent(), c.logged_in);
    bool found = false;
    for (const std::string& line : log_lines()) {
      found = found || line.find(filled(c.message, address)) != std::string::npos;
    }
    EXPECT_TRUE(found) << filled(c.message, address) << "\n" << testing::PrintToString(log_lines());
    EXPECT_EQ(check_known_hosts_file(), c.message.find(refused) == std::string::npos);
  }
}

// A file that cannot be trusted stops every login before the first; its BOM is left out when it
// is written again; one that cannot be written stops the login whose key it should record, and
// the file that was there stays whole.
TEST_F(KnownHostsTest, DamagedLargeOrUnwritableFile) {
  write_file(kKnownHostsFile, "# pinned keys\n\nthis is no entry\n");
  EXPECT_FALSE(check_known_hosts_file());
  EXPECT_TRUE(
      logged(" ERROR: [ssh control ] known_hosts_for_k.txtの(3行目)が既知ホストの記述では"
             "ない(鍵の種類(is)を知らない)ため、どのディスクアレイにもログインしない。"
             "(記述内容:this is no entry)"));
  write_file(kKnownHostsFile, std::string(kMaxKnownHostsSize + 1, '#'));
  EXPECT_FALSE(check_known_hosts_file());
  EXPECT_TRUE(
      logged(" ERROR: [ssh control ] known_hosts_for_k.txtが大きすぎる(1048576バイトを超える)"
             "ため、どのディスクアレイにもログインしない。"));
  std::remove(kKnownHostsFile);
  EXPECT_TRUE(check_known_hosts_file());

  // A line far longer than any other file's is written back whole; the BOM is not.
  const std::string long_comment = "# " + std::string(100 * 1024, 'x');
  write_file(kKnownHostsFile, "\xEF\xBB\xBF" + long_comment + "\n");
  EXPECT_TRUE(check_known_hosts_file());
  EXPECT_TRUE(
      logged(" WARN : [ssh control ] known_hosts_for_k.txtの先頭のBOMを読み飛ばした"
             "(書き直すときは付けない)。"));
  start("127.0.58.2", "ctl2.key");
  ASSERT_EQ(connect("127.0.58.2"), 0);
  std::string written = read_file(kKnownHostsFile);
  EXPECT_EQ(written.rfind(long_comment + "\n[127.0.58.2]:20522 ssh-ed25519 ", 0), 0u);
  // Flushed to disk before it took the file's place.
  EXPECT_EQ(fake.file_journal,
            (std::vector<std::string>{"flush known_hosts_for_k.txt.new",
                                      "rename known_hosts_for_k.txt.new known_hosts_for_k.txt"}));

  std::remove("sent.txt");
  start("127.0.58.3", "ctl3.key");
  fake.failing_renames[kKnownHostsFile] = 5;
  EXPECT_EQ(connect("127.0.58.3"), 1);
  EXPECT_FALSE(password_sent());
  EXPECT_EQ(read_file(kKnownHostsFile), written);
  EXPECT_FALSE(exists(std::string(kKnownHostsFile) + ".new"));
  EXPECT_TRUE(
      logged(" ERROR: [ssh control ] known_hosts_for_k.txtに書き込めないため、"
             "このディスクアレイにはログインしない。"));
}

// What OpenSSH's client makes of a known-hosts file for a controller: its key matched, no key
// known for the controller, or its key refused (changed or revoked).
enum class Verdict { kMatched, kUnknown, kRefused };

Verdict openssh_verdict(const std::string& address, const std::string& known_hosts) {
  std::string log = output_of(
      "timeout 30 ssh -v -F /dev/null -o StrictHostKeyChecking=yes -o "
      "GlobalKnownHostsFile=/dev/null"
      " -o UserKnownHostsFile=" +
      known_hosts +
      " -o BatchMode=yes -o PreferredAuthentications=password -o ConnectTimeout=10 -p 20522 "
      "maintenance@" +
      address + " true 2>&1");
  if (log.find("is known and matches") != std::string::npos) {
    return Verdict::kMatched;
  }
  return log.find("host key is known for") != std::string::npos ? Verdict::kUnknown
                                                                : Verdict::kRefused;
}

// Each file of the table goes to one login of the program and to OpenSSH's client (ssh with
// StrictHostKeyChecking=yes), both against the same controller. The program never sends the
// password where OpenSSH refuses the key, nor takes a key as known that OpenSSH does not know;
// where OpenSSH takes it and the program does not, the row is one of the cases where the program
// is stricter by its own rules, named below.
TEST_F(KnownHostsTest, AgreesWithOpenSshsClient) {
  make_key("ed.key", "ed25519");
  make_key("other_ed.key", "ed25519");
  make_key("rsa.key", "rsa");
  make_key("ecdsa.key", "ecdsa");
  const std::string ed = public_key("ed.key"), other = public_key("other_ed.key");
  const std::string rsa = public_key("rsa.key"), ecdsa = public_key("ecdsa.key");
  struct Row {
    const char* name;
    std::string file;
    const char* offered;
    bool hashed;
  };
  const Row rows[] = {
      {"the port's entry, the key shown", "{host} " + ed + "\n", "ed.key", false},
      {"the port's entry, another key", "{host} " + other + "\n", "ed.key", false},
      {"no port, the key shown", "{address} " + ed + "\n", "ed.key", false},
      {"no port, another key", "{address} " + other + "\n", "ed.key", false},
      {"another key for the port, the key shown without it",
       "{host} " + other + "\n{address} " + ed + "\n", "ed.key", false},
      {"the same, without the port as a wildcard", "{host} " + other + "\n127.0.61.* " + ed + "\n",
       "ed.key", false},
      {"the same, hashed", "{host} " + other + "\n{address} " + ed + "\n", "ed.key", true},
      {"the same, in a list with a negation", "{host} " + other + "\n*,!{host} " + ed + "\n",
       "ed.key", false},
      {"ECDSA pinned for the port, ed25519 shown without it",
       "{host} " + ecdsa + "\n{address} " + ed + "\n", "ed.key", false},
      {"RSA pinned for the port, ed25519 shown without it",
       "{host} " + rsa + "\n{address} " + ed + "\n", "ed.key", false},
      {"RSA pinned, a controller with RSA and ed25519 keys", "{host} " + rsa + "\n",
       "ed.key rsa.key", false},
      {"a 16-byte salt naming the key shown, another key for the port",
       "{salted16} " + ed + "\n{host} " + other + "\n", "ed.key", false},
      {"a 16-byte salt naming the key shown, alone", "{salted16} " + ed + "\n", "ed.key", false},
      {"the key shown revoked without the port, pinned with it",
       "@revoked {address} " + ed + "\n{host} " + ed + "\n", "ed.key", false},
      {"another key revoked", "@revoked {host} " + other + "\n{host} " + ed + "\n", "ed.key",
       false},
      {"comments and CR LF", "# pinned\r\n{host} " + ed + "\r\n", "ed.key", false},
      {"an empty file", "", "ed.key", false},
      {"a negated list that leaves the controller out", "!{host},!{address},* " + other + "\n",
       "ed.key", false},
  };
  // Where the program is stricter by its own rules: a line without the port that names another
  // key refuses (OpenSSH: unknown); a line it cannot use stops every login (OpenSSH passes over
  // it); the port's entries decide alone, and only their types are offered; a revoked key is
  // refused wherever it stands (OpenSSH looks no further than the port's match).
  const std::set<std::string> stricter = {
      "no port, another key",
      "the key shown revoked without the port, pinned with it",
      "a 16-byte salt naming the key shown, alone",
      "ECDSA pinned for the port, ed25519 shown without it",
      "RSA pinned for the port, ed25519 shown without it",
  };
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string address = "127.0.61." + std::to_string(++number);
    write_known_hosts(filled(row.file, address), row.hashed);
    std::string content = read_file(kKnownHostsFile);
    write_file("openssh_known_hosts", content);
    start(address, row.offered);
    Verdict openssh = openssh_verdict(address, absolute("openssh_known_hosts"));
    std::remove("sent.txt");
    clear_log();
    connect(address);
    bool sent = password_sent();
    std::vector<std::string> lines = log_lines();
    bool pinned_now = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("ディスクアレイのホスト鍵を初めて記録した。") != std::string::npos;
    });
    bool documented = stricter.count(row.name) != 0;
    switch (openssh) {
      case Verdict::kRefused:
        EXPECT_FALSE(sent) << "OpenSSH refuses the key, the program sent the password";
        break;
      case Verdict::kUnknown:
        EXPECT_TRUE(sent ? pinned_now : documented)
            << "OpenSSH knows no key: the program may only pin the key shown, or be stricter";
        break;
      case Verdict::kMatched:
        EXPECT_TRUE(sent ? !pinned_now : documented)
            << "OpenSSH takes the key as known: so must the program, unless stricter";
        break;
    }
    EXPECT_TRUE(!documented || !sent) << "a stricter case where the program sent the password";
  }
}

}  // namespace
