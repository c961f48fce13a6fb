// The command list against a simulated controller; pauses on the virtual clock.
#include "collect/command_list.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "log/log.h"
#include "support/simulated_controller.h"
#include "support/unit_test.h"

namespace {

// Each run builds a new simulated controller on its own address, registers every entry of answers,
// writes the list, logs in and returns run_command_list's result. The tests read 0 as a finished
// list and -1 as one that stopped. A test that changes answers or max_record_bytes must do so
// before calling run.
class CommandListTest : public UnitTest {
 protected:
  // Starts a controller on address, logs in and runs the list (nullptr: no RM_command.txt).
  int run(const std::string& address, const char* list, const std::string& options = "",
          int retry = 3) {
    // Assigning the new controller destroys the one from the previous run in the same test, so
    // each run talks only to the controller it started.
    controller = std::make_unique<SimulatedController>(address, options);
    // A key is the words after "raidcom get" in a list line: the pool entry is matched by the list
    // line "raidcom get pool -key basic -pcap".
    for (const auto& [words, output] : answers) {
      controller->answer(words, output);
    }
    // With nullptr no file is written here, so the list counts as missing only if nothing earlier
    // in the same test wrote one.
    if (list != nullptr) {
      write_file("RM_command.txt", list);
    }
    SshSession ssh(address, "maintenance", "ctrl-upkeepstaff");
    EXPECT_EQ(ssh2_connect(ssh), 0);
    // retry is passed as given; a negative count makes the list fail even with a readable file, as
    // the last run of MissingListMakesNoConfiginfo shows.
    int result = run_command_list(ssh, retry, "configinfo.txt", max_record_bytes);
    ssh2_disconnect(ssh);
    return result;
  }

  // The pool answer puts 12288 and 301 under LDEV#, which yields one ldev look-up per row. No ldev
  // answers are in this table, so those records come from the controller's own answer.
  std::vector<std::pair<std::string, std::string>> answers = {
      {"port", "CL1-A FIBRE\nCL2-A FIBRE\n"},
      {"pool -key basic -pcap",
       "PID  POLS  LDEV#  LCNT\n000  POLN  12288     4\n001  POLN    301     2\n"},
  };
  std::unique_ptr<SimulatedController> controller;
  // Only EveryRemoteCommandIsBounded changes this; every other test keeps the library's bound.
  uint64_t max_record_bytes = kMaxRecordBytes;
};

TEST_F(CommandListTest, EveryCommandIsRecordedOnceWithThePoolVolumesAfterThePool) {
  ASSERT_EQ(run("127.0.55.1",
                "# nightly\nraidcom get port\n\nraidcom get pool -key basic -pcap\n"
                "  # indented comment\nraidcom get port\n"),
            0);
  // Each record is "[command]\r\n", then the output with every LF turned into CR LF, then one
  // blank CR LF line. The second look-up keeps the blanks of the right-aligned LDEV# field: the
  // five-character header cuts "  301" from the row, so the command reads "-ldev_id   301".
  EXPECT_EQ(read_file("configinfo.txt"),
            "[raidcom get port]\r\nCL1-A FIBRE\r\nCL2-A FIBRE\r\n\r\n"
            "[raidcom get pool -key basic -pcap]\r\nPID  POLS  LDEV#  LCNT\r\n"
            "000  POLN  12288     4\r\n001  POLN    301     2\r\n\r\n"
            "[raidcom get ldev -ldev_id 12288]\r\nLDEV : 12288\r\nVOL_TYPE : OPEN-V-CVS-CM\r\n"
            "VOL_Capacity(BLK) : 2147483648\r\nNUM_PORT : 0\r\nSTS : NML\r\n\r\n"
            "[raidcom get ldev -ldev_id   301]\r\nLDEV : 301\r\nVOL_TYPE : OPEN-V-CVS-CM\r\n"
            "VOL_Capacity(BLK) : 2147483648\r\nNUM_PORT : 0\r\nSTS : NML\r\n\r\n");
  EXPECT_TRUE(logged(" DEBUG: [openv check ] line : 6 Command : raidcom get port"));
  EXPECT_TRUE(logged(
      " DEBUG: [openv check ] 実行数:5:読み込み実行コマンド:raidcom get ldev -ldev_id 12288"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] 実行数:7:読み込み実行コマンド:  # indented comment"));
  // A finished run leaves no local_data.txt, and nothing was retried, so no pause was taken.
  EXPECT_FALSE(exists("local_data.txt"));
  EXPECT_TRUE(fake.pauses.empty());
}

// The first three attempts fail with exit status 1. Each failure is followed by a 10000 ms pause
// on the virtual clock, and only the fourth attempt's output is recorded.
TEST_F(CommandListTest, CommandThatSucceedsOnTheFourthAttemptIsRecordedOnce) {
  ASSERT_EQ(run("127.0.55.2", "raidcom get port\n", "--fail-first 3"), 0);
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(3, 10000));
  EXPECT_TRUE(logged(" WARN : [storage ope ] raidcom get portの実行エラー(error:1)"));
  EXPECT_EQ(read_file("configinfo.txt"),
            "[raidcom get port]\r\nCL1-A FIBRE\r\nCL2-A FIBRE\r\n\r\n");
}

// With retry 3 the pool command runs four times and pauses after each failure, the last one
// included, before the list ends. The port record written before it stays in configinfo.txt.
TEST_F(CommandListTest, CommandThatNeverSucceedsEndsTheList) {
  EXPECT_EQ(run("127.0.55.3", "raidcom get port\nraidcom get pool -key basic -pcap\n",
                "--exit-status 2 --fault-command pool"),
            -1);
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_EQ(log_lines().back(), " ERROR: [openv check ] コマンド実行不可のため処理を終了");
  EXPECT_EQ(read_file("configinfo.txt"),
            "[raidcom get port]\r\nCL1-A FIBRE\r\nCL2-A FIBRE\r\n\r\n");
  EXPECT_FALSE(exists("local_data.txt"));
}

// The delete line is the second of three, and the unsupported-command ERROR is the run's last log
// line.
TEST_F(CommandListTest, UnsupportedLineEndsTheList) {
  EXPECT_EQ(
      run("127.0.55.4", "raidcom get port\nraidcom delete ldev -ldev_id 1\nraidcom get port2\n"),
      -1);
  EXPECT_EQ(log_lines().back(), " ERROR: [openv check ] 非対応コマンドのため処理を終了");
  EXPECT_FALSE(exists("local_data.txt"));
}

// An empty list still creates configinfo.txt, with no bytes in it.
TEST_F(CommandListTest, EmptyListGivesAnEmptyConfiginfo) {
  ASSERT_EQ(run("127.0.55.5", ""), 0);
  EXPECT_TRUE(exists("configinfo.txt"));
  EXPECT_EQ(read_file("configinfo.txt"), "");
}

// A missing list is read four times (the first read plus three retries) without any pause. Two
// ERROR lines then close the log, and configinfo.txt is never created.
TEST_F(CommandListTest, MissingListMakesNoConfiginfo) {
  EXPECT_EQ(run("127.0.55.6", nullptr), -1);
  auto lines = log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       " WARN : [openv check ] RM_command.txtの読み込みに失敗した。"
                       "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)"
                       "(errno:2 No such file or directory)"),
            4);
  EXPECT_EQ(lines[lines.size() - 2], " ERROR: [openv check ] ファイルの読み込み不可");
  EXPECT_EQ(lines.back(),
            " ERROR: [openv check ] 原因:RM_command.txtを読み込めない。(errno:2 No such file or "
            "directory)");
  EXPECT_FALSE(exists("configinfo.txt"));
  EXPECT_TRUE(fake.pauses.empty());
  // This time the list exists, but a retry count of -1 still makes the run fail.
  EXPECT_EQ(run("127.0.55.7", "raidcom get port\n", "", -1), -1);
}

// The files of the list: one that cannot be opened, or a disk that fills in the middle of a
// record, fails the list and says which file.
TEST_F(CommandListTest, FilesThatCannotBeOpenedOrFilled) {
  // The port record alone is 33 bytes: a 20-byte header line plus 13 bytes for the first output
  // line with CR LF. A 30-byte limit on configinfo.txt is therefore exceeded inside the first
  // record.
  const char* list = "raidcom get port\nraidcom get pool -key basic -pcap\n";
  struct Case {
    const char* address;
    const char* path;
    // A space of 0 puts the path in fake.failing_opens; any other value caps how many bytes fake
    // lets that file take.
    size_t space;  // 0: the open fails
    const char* error;
  } cases[] = {
      {"127.0.55.10", "configinfo.txt", 0, " ERROR: [openv check ] ファイルの読み込み不可"},
      {"127.0.55.11", "configinfo.txt", 30,
       " ERROR: [openv check ] configinfo.txtへの書き込みに失敗した。(errno:28)"},
      {"127.0.55.12", "local_data.txt", 0, " ERROR: [openv check ] ファイルの読み込み不可"},
      {"127.0.55.13", "local_data.txt", 10,
       " ERROR: [openv check ] local_data.txtへの書き込みに失敗した。(errno:28)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // fake and the log outlive each case, so both are reset before the next case.
    clear_log();
    fake.failing_opens.clear();
    fake.file_space.clear();
    if (c.space == 0) {
      fake.failing_opens.insert(c.path);
    } else {
      fake.file_space[c.path] = c.space;
    }
    // Every case ends the list with -1 and must log its own ERROR, which names the file when a
    // write fails.
    EXPECT_EQ(run(c.address, list), -1);
    EXPECT_TRUE(logged(c.error));
  }
}

// An answer that never ends, or trickles, is ended at the record's bound, at the command's time
// limit or at the first write that fails; the command is not tried again (it would only do the
// same), and the records before it stay.
TEST_F(CommandListTest, EveryRemoteCommandIsBounded) {
  const char* list = "raidcom get port\nraidcom get ldev -ldev_id 5\n";
  // The 1 << 20 byte bound appears in the first ERROR as 1048576. The 1500 ms limit set below
  // appears as 1 second in the trickle message. The third case keeps the full bound but gives
  // configinfo.txt only 1 << 20 bytes, so a write fails first.
  struct Case {
    const char* address;
    const char* fault;
    uint64_t max_record_bytes;
    size_t space;  // 0: the disk does not fill
    const char* error;
  } cases[] = {
      {"127.0.55.40", "--endless", 1 << 20, 0,
       " ERROR: [openv check ] raidcom get ldev -ldev_id 5の出力が上限(1048576バイト)を超えたため、"
       "中断した。"},
      {"127.0.55.41", "--trickle", kMaxRecordBytes, 0,
       " ERROR: [ssh control ] リモートコマンドが制限時間(1秒)内に終わらなかったため、中断した。"
       "(raidcom get ldev -ldev_id 5)"},
      {"127.0.55.42", "--endless", kMaxRecordBytes, 1 << 20,
       " ERROR: [openv check ] configinfo.txtへの書き込みに失敗した。(errno:28)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    clear_log();
    fake.pauses.clear();
    fake.file_space.clear();
    if (c.space != 0) {
      fake.file_space["configinfo.txt"] = c.space;
    }
    // Every case sets the time limit through this variable; only the trickle case's ERROR names
    // it.
    fake.environment["ZIVO_SSH_COMMAND_TIME_LIMIT_MS"] = "1500";
    // run reads this member when it calls run_command_list.
    max_record_bytes = c.max_record_bytes;
    // Only the ldev command is faulted, so the port record written before it must survive every
    // case.
    EXPECT_EQ(run(c.address, list, std::string(c.fault) + " --fault-command ldev"), -1);
    EXPECT_TRUE(logged(c.error));
    // None of the three ways of ending is retried, so no pause is taken.
    EXPECT_TRUE(fake.pauses.empty());
    EXPECT_EQ(read_file("configinfo.txt"),
              "[raidcom get port]\r\nCL1-A FIBRE\r\nCL2-A FIBRE\r\n\r\n");
  }
}

// Several commands are in flight at once; the records still arrive in list order, once each: also
// when one command fails at first with later ones already started, and when the controller takes
// fewer channels at once.
TEST_F(CommandListTest, CommandsInFlightKeepTheListOrder) {
  std::string list;
  std::string expected;
  // Clearing answers leaves only the twenty items, so the default port and pool answers cannot be
  // matched.
  answers.clear();
  for (int i = 0; i < 20; ++i) {
    // For i = 5 this gives item05, the name the faulted cases pick.
    std::string item = text("item", i / 10, i % 10);
    answers.emplace_back(item, "answer of " + item + "\n");
    list += "raidcom get " + item + "\n";
    // expected holds the records in list order, each once.
    expected += "[raidcom get " + item + "]\r\nanswer of " + item + "\r\n\r\n";
  }
  struct Case {
    const char* address;
    const char* options;
    // pauses is how often item05 fails; each failure costs one pause and one more sending.
    size_t pauses;
  } cases[] = {
      {"127.0.55.20", "", 0},
      {"127.0.55.21", "--fault-command item05 --fail-first 2", 2},
      {"127.0.55.22", "--max-channels 2", 0},
      {"127.0.55.24", "--fault-command item05 --fail-first 1 --max-channels 2", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    fake.pauses.clear();
    // The controller writes each command it receives to this file. The file is removed first, so a
    // case counts only its own sends.
    std::string sent = std::filesystem::absolute("sent.txt").string();
    std::filesystem::remove(sent);
    ASSERT_EQ(run(c.address, list.c_str(), std::string(c.options) + " --command-log " + sent), 0);
    EXPECT_EQ(read_file("configinfo.txt"), expected);
    EXPECT_EQ(fake.pauses.size(), c.pauses);
    // Each command is sent once, but the failing one's own retries.
    std::string log = read_file("sent.txt");
    for (int i = 0; i < 20; ++i) {
      std::string command = text("raidcom get item", i / 10, i % 10, "\n");
      size_t times = 0;
      // The whole line, with its prefix and newline, is searched, so no other item's line can
      // match it.
      for (size_t at = log.find(command); at != std::string::npos; at = log.find(command, at + 1)) {
        ++times;
      }
      // item05 is sent once plus once per failure, and every other item exactly once, even though
      // later items were already started when item05 failed.
      EXPECT_EQ(times, i == 5 ? c.pauses + 1 : 1) << command;
    }
  }
}

// A long output goes to the file as it arrives, every LF as CR LF, whatever the block bounds.
TEST_F(CommandListTest, LongOutputIsStreamedWithItsLineEnds) {
  std::string output;
  std::string converted;
  // Lines of 0 to 96 copies of one letter, empty lines included, are added until the output
  // reaches 20 MiB (20971520 bytes).
  for (size_t i = 0; output.size() < (20u << 20); ++i) {
    std::string line(i % 97, static_cast<char>('a' + i % 26));
    output += line + "\n";
    converted += line + "\r\n";
  }
  answers = {{"blob", output}};
  ASSERT_EQ(run("127.0.55.23", "raidcom get blob\n"), 0);
  // EXPECT_TRUE on the comparison keeps a failure from printing two strings of over 20 MiB each.
  EXPECT_TRUE(read_file("configinfo.txt") == "[raidcom get blob]\r\n" + converted + "\r\n");
}

// A CR LF answer gives the volume look-ups of an LF answer, with the LDEV# column last too.
TEST_F(CommandListTest, PoolTableWithCrLfGivesTheSameLookUps) {
  // Here LDEV# is the last header word, so the second row's shorter field "301" ends its line
  // instead of filling a fixed width.
  answers = {{"pool -key basic -pcap",
              "PID  POLS  LCNT  LDEV#\n000  POLN     4  12288\n001  POLN     2  301\n"}};
  // With --crlf the controller ends each answer line with CR LF. The look-ups still run as counts
  // 2 and 3, after the pool at count 1.
  ASSERT_EQ(run("127.0.55.25", "raidcom get pool -key basic -pcap\n", "--crlf"), 0);
  EXPECT_TRUE(logged(
      " DEBUG: [openv check ] 実行数:2:読み込み実行コマンド:raidcom get ldev -ldev_id 12288"));
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] 実行数:3:読み込み実行コマンド:raidcom get ldev -ldev_id 301"));
  EXPECT_EQ(read_file("configinfo.txt").find("\r[raidcom get ldev"), std::string::npos);
  // The 301 look-up's header must close its brackets with no CR left in the volume number.
  EXPECT_NE(read_file("configinfo.txt").find("[raidcom get ldev -ldev_id 301]\r\n"),
            std::string::npos);
}

TEST_F(CommandListTest, PoolOutputThatCannotBeExpandedDoesNotStopTheList) {
  answers = {{"pool -key basic -pcap", "PID  POLS  LDEV#\n000  POLN\n001  POLN  12288\n"},
             {"port", "P\n"}};
  ASSERT_EQ(run("127.0.55.8", "raidcom get pool -key basic -pcap\nraidcom get port\n"), 0);
  EXPECT_TRUE(
      logged(" WARN : [openv check ] LDEV#列に届かない行のため、ボリューム情報を取得しない。"
             "(2行目)(記述内容:000  POLN)"));
  EXPECT_TRUE(logged(
      " DEBUG: [openv check ] 実行数:2:読み込み実行コマンド:raidcom get ldev -ldev_id 12288"));

  clear_log();
  // This header has no LDEV# at all. The WARN quotes the header, and the port command after the
  // pool still runs.
  answers = {{"pool -key basic -pcap", "PID  POLS\n000  POLN\n"}, {"port", "P\n"}};
  ASSERT_EQ(run("127.0.55.9", "raidcom get pool -key basic -pcap\nraidcom get port\n"), 0);
  EXPECT_TRUE(
      logged(" WARN : [openv check ] プール情報にLDEV#列が無いため、ボリューム情報を取得しない。"
             "(記述内容:PID  POLS)"));
  EXPECT_NE(read_file("configinfo.txt").find("[raidcom get port]"), std::string::npos);
}

// The LDEV# column comes from the controller: a character that would end the command in its
// shell, or a control byte, skips the line with a WARN instead of reaching the command line.
TEST_F(CommandListTest, LdevColumnsACommandCannotHoldAreSkipped) {
  // pool_volume_commands is called directly on a stream. The LDEV# header cuts fields such as
  // "1;id ", "2|sh ", "`id`", "$HOME" and "4\tx  ", all of which are refused; only "12288" becomes
  // a command.
  std::istringstream pool(
      "PID  LDEV#\n000  1;id \n001  2|sh \n002  `id`\n003  $HOME\n004  4\tx  \n005  12288\n");
  EXPECT_EQ(pool_volume_commands(pool),
            std::vector<std::string>{"raidcom get ldev -ldev_id 12288"});
  EXPECT_TRUE(
      logged(" WARN : [openv check ] コマンドに入れられない文字を含むLDEV#のため、ボリューム"
             "情報を取得しない。(2行目)(記述内容:000  1;id )"));
  EXPECT_TRUE(
      logged(" WARN : [openv check ] コマンドに入れられない文字を含むLDEV#のため、ボリューム"
             "情報を取得しない。(6行目)(記述内容:004  4\\tx  )"));
}

}  // namespace

namespace {

// check_command_list is run on the list file alone; no controller or login is involved.
class CheckCommandListTest : public UnitTest {};

TEST_F(CheckCommandListTest, TheListIsCheckedOnceBeforeAnyArray) {
  struct Case {
    const char* list;  // nullptr: no RM_command.txt
    bool result;
    std::vector<std::string> log;
  };
  // A missing list gives four identical WARN lines: the first read and three retries.
  const std::string missing =
      " WARN : [openv check ] RM_command.txtの読み込みに失敗した。"
      "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)(errno:2 No such file or directory)";
  const Case cases[] = {
      {"# nightly\nraidcom get port\n\nraidcom get system\n", true, {}},
      {nullptr,
       false,
       {missing, missing, missing, missing, " ERROR: [openv check ] ファイルの読み込み不可",
        " ERROR: [openv check ] 原因:RM_command.txtを読み込めない。(errno:2 No such file or "
        "directory)"}},
      {"raidcom get port\n# x\nraidcom delete ldev 1\nnonsense\n",
       false,
       {" ERROR: [openv check ] 非対応コマンドのため処理を終了(3行目)(記述内容:raidcom delete "
        "ldev 1)"}},
      {"# nothing to run\n\n",
       true,
       {" WARN : [openv check ] RM_command.txtに実行するコマンドが無いため、"
        "configinfoファイルは空になる。"}},
  };
  for (const Case& c : cases) {
    clear_log();
    // The file is removed before each case, so the nullptr case finds nothing left by the case
    // before it.
    std::remove("RM_command.txt");
    if (c.list != nullptr) {
      write_file("RM_command.txt", c.list);
    }
    EXPECT_EQ(check_command_list(3), c.result) << (c.list ? c.list : "(none)");
    auto lines = log_lines();
    // DEBUG lines are dropped by a prefix match (rfind at position 0), so c.log lists only WARN
    // and ERROR lines.
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.rfind(" DEBUG", 0) == 0; }),
        lines.end());
    EXPECT_EQ(lines, c.log) << (c.list ? c.list : "(none)");
  }
  EXPECT_TRUE(fake.pauses.empty());
}

// A command line is "raidcom get " after blanks, with nothing a shell would take for another
// command; any other line that is not blank or a comment stops the pass before any login.
TEST_F(CheckCommandListTest, OnlyPlainRaidcomGetLinesAreCommands) {
  // Leading blanks, tabs and double quotes are allowed. A line is refused for a command separator,
  // a pipe, a redirection, a backquote, $( or an embedded CR, and also for a missing blank after
  // get or for upper case.
  const std::pair<const char*, bool> lines[] = {
      {"raidcom get port", true},
      {"  \traidcom get ldev -ldev_id 1", true},
      {"raidcom get port -key \"opt\"", true},
      {"raidcom modify ldev 1 ; raidcom get port", false},
      {"echo x raidcom get port", false},
      {"raidcom get port & reboot", false},
      {"raidcom get port | tee x", false},
      {"raidcom get port > x", false},
      {"raidcom get port < x", false},
      {"raidcom get `reboot`", false},
      {"raidcom get $(reboot)", false},
      {"raidcom get port\rreboot", false},
      {"raidcom getport", false},
      {"RAIDCOM GET PORT", false},
  };
  for (const auto& [line, command] : lines) {
    // Each line is the whole list, so the returned bool is that line's verdict alone.
    write_file("RM_command.txt", std::string(line) + "\n");
    EXPECT_EQ(check_command_list(3), command) << line;
  }
}

}  // namespace
