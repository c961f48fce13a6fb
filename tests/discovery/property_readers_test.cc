/*
 * Checks the readers of the server address, the server port and each disk array's controller
 * addresses against property files written just before each call. get_svp_ip_address reads
 * tmp_env/env.properties, get_port_number reads tmp_env/mappsetportset.properties, and
 * get_array_ip_addresses reads tmp/<folder_name>/GumIPaddress.properties for each slot that
 * add_array filled. Each reader returns 0 or -1 and stores into the variable passed to it. The log
 * lines and the fake's recorded pauses show how it failed or retried. SetUp empties the list and
 * the two strings, so no test sees values read by another.
 */
#include "discovery/property_readers.h"

#include <filesystem>

#include "archive/archive.h"
#include "discovery/environment.h"
#include "support/unit_test.h"

namespace {

class PropertyReadersTest : public UnitTest {
 protected:
  // Runs the base SetUp first, then clears what a previous test may have left; tmp_env must exist
  // before a test writes the two property files into it.
  void SetUp() override {
    UnitTest::SetUp();
    disk_array_list = DiskArrayList();
    svp_ip_address.clear();
    svp_port_number.clear();
    std::filesystem::create_directory("tmp_env");
  }
  void add_array(int slot, const std::string& name, const std::string& content) {
    // list_number is one more than the slot, so slot 0 gets 1; a skipped array later shows 0 here
    // (see ArrayWithoutAnyControllerAddressIsSkipped).
    disk_array_list[slot].list_number = slot + 1;
    disk_array_list[slot].folder_name = name;
    std::filesystem::create_directories("tmp/" + name);
    write_file("tmp/" + name + "/GumIPaddress.properties", content);
  }
};

// The escaped colons of fe80\:\:1 come back as fe80::1, and the second host line does not replace
// it although it holds a valid address; the DEBUG line quotes the unescaped value.
TEST_F(PropertyReadersTest, ServerAddressLosesItsEscapesAndTheFirstLineWins) {
  write_file("tmp_env/env.properties",
             "com.storage.sanproject.registry.host=fe80\\:\\:1\n"
             "com.storage.sanproject.registry.host=10.0.0.9\n");
  EXPECT_EQ(get_svp_ip_address(svp_ip_address), 0);
  EXPECT_EQ(svp_ip_address, "fe80::1");
  EXPECT_EQ(log_lines().back(), " DEBUG: [openv check ] SVP/MPCのIPアドレス取得に成功:fe80::1");
}

// A key starts its line after blanks; a line whose first non-blank character is '#' or '!' is a
// comment, before the real line or after it.
TEST_F(PropertyReadersTest, CommentedKeysAreNotRead) {
  // Each mark is tried at the line start and after blanks or a tab; the real host line itself
  // starts with two blanks, so leading blanks before a key are allowed.
  const std::vector<std::string> comments = {"#", "  # ", "!", "\t!"};
  for (const std::string& mark : comments) {
    write_file("tmp_env/env.properties", mark + "com.storage.sanproject.registry.host=old\n" +
                                             "  com.storage.sanproject.registry.host=10.0.0.9\n" +
                                             mark + "com.storage.sanproject.registry.host=new\n");
    EXPECT_EQ(get_svp_ip_address(svp_ip_address), 0) << mark;
    EXPECT_EQ(svp_ip_address, "10.0.0.9") << mark;
    write_file("tmp_env/mappsetportset.properties",
               mark + "port.setting.RMIClassLoaderHttps.localport=1\n" +
                   "port.setting.RMIClassLoaderHttps.localport=51099\n" + mark +
                   "port.setting.RMIClassLoaderHttps.localport=2\n");
    svp_port_number.clear();
    EXPECT_EQ(get_port_number(svp_port_number), 0) << mark;
    EXPECT_EQ(svp_port_number, "51099") << mark;
    // Reset so the array read in the previous pass does not carry its addresses into this one.
    disk_array_list = DiskArrayList();
    add_array(0, "410001",
              mark + "com.storage.sanproject.addr.gum1=127.0.9.9\n" +
                  "com.storage.sanproject.addr.gum1=127.0.1.1\n" + mark +
                  "com.storage.sanproject.addr.gum2=127.0.9.8\n");
    EXPECT_EQ(get_array_ip_addresses(disk_array_list, unusable), 0) << mark;
    EXPECT_EQ(disk_array_list[0].ctl_ip[0], "127.0.1.1") << mark;
    // The only gum2 line is commented, so controller 2 stays empty instead of taking 127.0.9.8.
    EXPECT_EQ(disk_array_list[0].ctl_ip[1], "") << mark;
  }
  // With the key present only in a comment the reader finds no value and fails.
  write_file("tmp_env/env.properties", "#com.storage.sanproject.registry.host=127.0.0.5\n");
  EXPECT_EQ(get_svp_ip_address(svp_ip_address), -1);
}

// The server's address and port go into raidinf's command lines: anything else than an address,
// a host name or a port number fails as a missing value does.
TEST_F(PropertyReadersTest, ServerAddressAndPortAreChecked) {
  const std::pair<std::string, bool> hosts[] = {
      {"10.0.0.1", true},
      {"svp-01.example.local", true},
      {"fe80\\:\\:1", true},
      {"::ffff:10.0.0.1", true},
      {"127.0.0.1 & echo INJECTED > pwned.txt &", false},
      {"10.0.0.256", false},
      {"-svp", false},
      {"svp\"x", false},
      {"a%PATH%b", false},
  };
  for (const auto& [host, good] : hosts) {
    write_file("tmp_env/env.properties", "com.storage.sanproject.registry.host=" + host + "\n");
    EXPECT_EQ(get_svp_ip_address(svp_ip_address), good ? 0 : -1) << host;
  }
  // The refused value is quoted in a WARN line before the failure; the last host in the table is a
  // bad one, so the last log line is the general ERROR.
  EXPECT_TRUE(
      logged(" WARN : [openv check ] SVP/MPCのIPアドレスとして使えない値:127.0.0.1 & echo "
             "INJECTED > pwned.txt &"));
  EXPECT_EQ(log_lines().back(), " ERROR: [openv check ] IPアドレスの取得に失敗した");
  // Accepted ports run from 1 to 65535 only; 0, 65536 and the six-digit 123456 fail, as do a sign,
  // a blank or any other non-digit.
  const std::pair<std::string, bool> ports[] = {
      {"1", true},       {"65535", true},    {"0", false},      {"65536", false},
      {"123456", false}, {"port\\x", false}, {"80 & x", false}, {"-1", false},
  };
  for (const auto& [port, good] : ports) {
    write_file("tmp_env/mappsetportset.properties",
               "port.setting.RMIClassLoaderHttps.localport=" + port + "\n");
    // Each case starts from an empty port, as SetUp leaves it.
    svp_port_number.clear();
    EXPECT_EQ(get_port_number(svp_port_number), good ? 0 : -1) << port;
  }
}

// An editor leaves blanks and tabs around a value: they are no part of it.
TEST_F(PropertyReadersTest, BlanksAroundValuesAreNotPartOfThem) {
  for (const std::string around : {" ", "\t", " \t ", ""}) {
    // Tags every failure in this pass with the blanks in brackets, so the empty control pass and a
    // blank pass can be told apart.
    SCOPED_TRACE("[" + around + "]");
    write_file("tmp_env/env.properties",
               "com.storage.sanproject.registry.host=" + around + "127.0.0.1" + around + "\n");
    EXPECT_EQ(get_svp_ip_address(svp_ip_address), 0);
    EXPECT_EQ(svp_ip_address, "127.0.0.1");
    write_file("tmp_env/mappsetportset.properties",
               "port.setting.RMIClassLoaderHttps.localport=" + around + "51099" + around + "\n");
    svp_port_number.clear();
    EXPECT_EQ(get_port_number(svp_port_number), 0);
    EXPECT_EQ(svp_port_number, "51099");
    disk_array_list = DiskArrayList();
    add_array(0, "410001",
              "com.storage.sanproject.addr.gum1=" + around + "127.0.1.1" + around +
                  "\ncom.storage.sanproject.addr.gum2=" + around + "\n");
    // gum2 holds only blanks here, which count as no value: controller 2 stays empty while gum1 is
    // read trimmed.
    EXPECT_EQ(get_array_ip_addresses(disk_array_list, unusable), 0);
    EXPECT_EQ(disk_array_list[0].ctl_ip[0], "127.0.1.1");
    EXPECT_EQ(disk_array_list[0].ctl_ip[1], "");
  }
}

// An empty host value fails like a missing key, and a port file without the port key fails with
// its own ERROR line.
TEST_F(PropertyReadersTest, MissingKeysOrEmptyValuesFail) {
  write_file("tmp_env/env.properties", "com.storage.sanproject.registry.host=\n");
  EXPECT_EQ(get_svp_ip_address(svp_ip_address), -1);
  EXPECT_EQ(log_lines().back(), " ERROR: [openv check ] IPアドレスの取得に失敗した");
  write_file("tmp_env/mappsetportset.properties", "other=1\n");
  EXPECT_EQ(get_port_number(svp_port_number), -1);
  EXPECT_EQ(log_lines().back(), " ERROR: [openv check ] TCPポート番号の取得に失敗した");
}

// No port file is written: the reader makes four attempts, each pause recorded as 10000, then
// fails; the first WARN gives the stream state and errno 2, and the final cause names the file
// with a backslash separator.
TEST_F(PropertyReadersTest, MissingFileFailsAfterFourAttempts) {
  EXPECT_EQ(get_port_number(svp_port_number), -1);
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_EQ(log_lines()[0],
            " WARN : [openv check ] ポート番号環境定義ファイルの読み込みに失敗した。"
            "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)(errno:2 No such file or directory)");
  auto lines = log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], " ERROR: [openv check ] ファイルの読み込み不可");
  EXPECT_EQ(
      lines.back(),
      " ERROR: [openv check ] 原因:tmp_env\\mappsetportset.propertiesを読み込めない。(errno:2 "
      "No such file or directory)");
}

TEST_F(PropertyReadersTest, ControllerAddressesInSlotOrder) {
  add_array(
      0, "410001",
      "com.storage.sanproject.addr.gum1=127.0.1.1\ncom.storage.sanproject.addr.gum2=127.0.1.2\n");
  add_array(1, "410002", "com.storage.sanproject.addr.gum2=127.0.2.2\n");
  add_array(
      3, "410004",
      "com.storage.sanproject.addr.gum1=127.0.4.1\ncom.storage.sanproject.addr.gum1=127.0.4.9\n"
      "com.storage.sanproject.addr.gum1=\n");
  EXPECT_EQ(get_array_ip_addresses(disk_array_list, unusable), 0);
  EXPECT_EQ(disk_array_list[0].ctl_ip[1], "127.0.1.2");
  EXPECT_EQ(disk_array_list[1].ctl_ip[0], "");
  EXPECT_EQ(disk_array_list[1].ctl_ip[1], "127.0.2.2");
  EXPECT_EQ(disk_array_list[3].ctl_ip[0], "127.0.4.9");
  EXPECT_EQ(disk_array_list[3].ctl_ip[2], "");
  EXPECT_TRUE(logged(" WARN : [openv check ] CTL1のIPアドレスの取得に失敗した"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] CTL2のIPアドレスの取得に成功した CTL2 IP=127.0.2.2"));
  EXPECT_EQ(log_lines().back(), " DEBUG: [openv check ] 装置のIPアドレス取得に成功");
}

// An array without any usable controller address costs that array only; with none left, the
// reading fails.
TEST_F(PropertyReadersTest, ArrayWithoutAnyControllerAddressIsSkipped) {
  // gum1 is empty and no other key is present, so array 410001 has no controller address.
  add_array(0, "410001", "com.storage.sanproject.addr.gum1=\n");
  add_array(1, "410002", "com.storage.sanproject.addr.gum1=127.0.2.1\n");
  EXPECT_EQ(get_array_ip_addresses(disk_array_list, unusable), 0);
  // The skipped array's list_number is set to 0 and its folder name goes to unusable, while slot 1
  // is still read and the call returns 0.
  EXPECT_EQ(disk_array_list[0].list_number, 0);
  EXPECT_EQ(disk_array_list[1].ctl_ip[0], "127.0.2.1");
  EXPECT_EQ(unusable, std::vector<std::string>{"410001"});
  EXPECT_TRUE(logged(" ERROR: [openv check ] 識別番号:410001のCTLのIPアドレスが1つも取得できない"));
  // Emptying slot 1 leaves only the skipped slot 0 and slot 2, whose file lacks every gum key, so
  // no array remains and the call returns -1.
  disk_array_list[1] = DiskArrayEntry();
  add_array(2, "410003", "other=1\n");
  EXPECT_EQ(get_array_ip_addresses(disk_array_list, unusable), -1);
  EXPECT_EQ(unusable, (std::vector<std::string>{"410001", "410003"}));
}

}  // namespace
