// One fault at a time in a whole pass over a site of two arrays, and the same promises checked
// for every row: the exit code, the other array still published where the fault was its own,
// every ".end" beside a zip that tests good, nothing complete lost, and a following normal pass
// that leaves the folders as a pass without the fault would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "support/simulated_site.h"

namespace fs = std::filesystem;

namespace {

struct Row {
  const char* name;
  int exit_status;       // of the pass with the fault (-1: killed)
  bool other_published;  // array 2 is published in spite of the fault
  // Lays the fault out before the pass: controller options by address and the site's changes.
  std::function<void(SimulatedSite&, std::map<std::string, std::string>&)> fault;
  // Set: what the row promises besides, checked after the pass with the fault (and how many
  // seconds it took) and again after the normal passes.
  std::function<void(SimulatedSite&, double seconds)> check = nullptr;
  int normal_passes = 1;      // after the fault; each publishes both arrays anew
  long most_resident_kb = 0;  // set: the pass with the fault never held more memory
};

std::string network_of(int row) {
  return std::to_string(110 + row);
}

// A 7za.exe in the program folder, found before the real 7za: body runs with the arguments; the
// real one is "7za".
void replace_7za(SimulatedSite& site, const std::string& body) {
  std::string path = site.path("program/7za.exe");
  std::ofstream(path) << "#!/bin/sh\n" << body << "\nexec 7za \"$@\"\n";
  fs::permissions(path, fs::perms::owner_all);
}

// The program, seen from a tool it started through wincmd: the tool's grandparent.
const char* const kKillTheProgram = "kill -9 $(ps -o ppid= -p $PPID)";

// The bytes of every file below folder whose path holds part, by path.
std::map<std::string, std::string> files_below(const std::string& folder, const std::string& part) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string path = entry.path().string();
    if (entry.is_regular_file() && path.find(part) != std::string::npos) {
      std::ifstream file(path, std::ios::binary);
      files[path].assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
  }
  return files;
}

// Files that somebody else put into rawdata and release, under names close to the collection's
// own; they are never counted, and never touched.
const char* const kForeignNames[] = {
    "old_412341_notes.zip",
    "backup_412341_x.zip",
    "rizavazuve_412341_20260101000000.zip",
    "RIZAvazuve_412341_20260101000000.bak.zip",
    "RIZAvazuve_412341_20260101000000.bak.end",
    "RIZAvazuve_412341_2026.zip",
    "RIZAvazuve_412341_x.end",
};

// The path of array 1's zip in rawdata from the first pass.
std::string first_zip_of_array_1(SimulatedSite& site) {
  std::string rawdata = site.path("program/rawdata/");
  for (const std::string& name : names_in(rawdata)) {
    if (name.rfind("RIZAvazuve_412341_", 0) == 0 && name.size() > 4 &&
        name.substr(name.size() - 4) == ".zip") {
      return rawdata + name;
    }
  }
  return "";
}

// Generations of array 1 whose names lie ahead, from a second before the pass to ten after it,
// as a clock set back leaves them, each a copy of the first pass's.
void names_ahead(SimulatedSite& site) {
  std::string seed = first_zip_of_array_1(site);
  std::time_t now = std::time(nullptr);
  for (std::time_t moment = now - 1; moment <= now + 11; ++moment) {
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", std::localtime(&moment));
    std::string base = site.path("program/rawdata/RIZAvazuve_412341_") + stamp;
    if (!fs::create_directory(base)) {
      continue;  // the first pass's own
    }
    std::ofstream(base + "/K-series.txt") << "earlier collection";
    fs::copy_file(seed, base + ".zip", fs::copy_options::overwrite_existing);
  }
}

// Each zip of array 1 in rawdata tests good and holds one collection: one configinfo file.
void expect_whole_collections(SimulatedSite& site, double) {
  std::string rawdata = site.path("program/rawdata");
  for (const std::string& name : names_in(rawdata)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".zip" ||
        name.rfind("RIZAvazuve_412341_", 0) != 0) {
      continue;
    }
    std::string zip = rawdata + "/" + name;
    EXPECT_EQ(std::system(("7za t '" + zip + "' > /dev/null 2>&1").c_str()), 0) << zip;
    std::string listing = "7za l '" + zip + "' | grep -c _configinfo.txt | grep -qx 1";
    EXPECT_EQ(std::system(listing.c_str()), 0) << zip << " mixes collections";
  }
}

// A name of the collection's own: "RIZAvazuve_" + serial + "_" + 14 digits + extension.
bool is_collection_name(const std::string& name, const std::string& serial,
                        const std::string& extensions) {
  return std::regex_match(name, std::regex("RIZAvazuve_" + serial + "_[0-9]{14}" + extensions));
}

// The collection's own names of serial in folder: folders, zips and markers.
std::vector<std::string> archives_in(const std::string& folder, const std::string& serial) {
  std::vector<std::string> names;
  for (const std::string& name : names_in(folder)) {
    if (is_collection_name(name, serial, "(\\.zip|\\.end)?")) {
      names.push_back(name);
    }
  }
  return names;
}

// Array 1 published in spite of its CTL1, whose failed login two ERRORs name and explain.
void expect_array_1_through_ctl2(SimulatedSite& site, double) {
  EXPECT_EQ(archives_in(site.path("program/release"), "412341").size(), 2u);
  EXPECT_EQ(count_lines(site.program->log_lines(),
                        "(Session create Error)。[IP:127." + site.network + ".1.1]"),
            1);
  EXPECT_EQ(count_lines(site.program->log_lines(), "SSHの手順に反するパケットを送ったため"), 1);
}

std::vector<Row> rows() {
  // The fault on both controllers of array 1.
  auto both = [](std::map<std::string, std::string>& options, const std::string& extra,
                 const std::string& network) {
    options["127." + network + ".1.1"] = extra;
    options["127." + network + ".1.2"] = extra;
  };
  return {
      {"LoginRefused", 0, true,
       [both](SimulatedSite& s, auto& o) { both(o, "--refuse-login", s.network); }},
      {"ConnectionDropsMidOutput", 0, true,
       [both](SimulatedSite& s, auto& o) {
         std::ofstream(s.path("controllers/410001/port.txt")) << std::string(20000, 'p') << "\n";
         both(o, "--drop-after 3000 --fault-command port", s.network);
       }},
      {"ControllerGoesSilent", 0, true,
       [both](SimulatedSite& s, auto& o) {
         s.program->environment["ZIVO_SSH_INACTIVITY_LIMIT_MS"] = "1000";
         both(o, "--silent", s.network);
       }},
      {"PackingFails", 255, false,
       [](SimulatedSite& s, auto&) { replace_7za(s, "[ \"$1\" = a ] && exit 2"); }},
      {"PackingHangs", 0, true,
       [](SimulatedSite& s, auto&) {
         s.program->environment["ZIVO_COMMAND_TIME_LIMIT_MS"] = "1000";
         replace_7za(s, "case \"$*\" in a*412341*) exec sleep 600 ;; esac");
       }},
      {"ReleaseNotWritable", 255, false,
       [](SimulatedSite& s, auto&) {
         fs::remove_all(s.path("program/release"));
         std::ofstream(s.path("program/release")) << "";
       }},
      {"DiskFills", 0, true,
       [](SimulatedSite& s, auto&) {
         std::ofstream(s.path("controllers/410001/port.txt")) << std::string(3 << 20, 'p') << "\n";
         s.program->file_size_limit = 1 << 20;
       }},
      {"UnsupportedCommandInTheList", 255, false,
       [](SimulatedSite& s, auto&) {
         std::ofstream(s.path("program/RM_command.txt"), std::ios::app)
             << "raidcom delete ldev 1\n";
       }},
      {"KilledAfterTheWorkFolder", -1, false,
       [](SimulatedSite& s, auto&) {
         std::ofstream(s.path("controllers/410001/port.txt")) << std::string(30 << 20, 'p') << "\n";
         std::string rawdata = s.path("program/rawdata");
         s.program->kill_when = [rawdata] {
           for (const auto& entry : fs::directory_iterator(rawdata)) {
             if (entry.is_directory()) {
               return true;
             }
           }
           return false;
         };
       }},
      {"KilledWhilePacking", -1, false,
       [](SimulatedSite& s, auto&) {
         replace_7za(s, std::string("case \"$*\" in a*412341*) for a; do case $a in *.zip|*.tmp) "
                                    "t=$a ;; esac; done; head -c 300 /dev/urandom > \"$t\"; ") +
                            kKillTheProgram + "; exit 1 ;; esac");
       },
       // Two normal passes later rawdata holds log_life_time whole generations, and nothing
       // half-packed counts among them.
       [](SimulatedSite& s, double) {
         expect_whole_collections(s, 0);
         EXPECT_EQ(std::system(("ls '" + s.path("program/rawdata") +
                                "' | grep -c '^RIZAvazuve_412341_.*zip$' | grep -qx '[123]'")
                                   .c_str()),
                   0);
       },
       2},
      {"NamesComeRoundAgain", 0, true, [](SimulatedSite& s, auto&) { names_ahead(s); },
       [](SimulatedSite& s, double) {
         for (const auto& [path, bytes] : files_below(s.path("program/rawdata"), "K-series")) {
           EXPECT_TRUE(bytes == "earlier collection" || bytes.empty()) << path;
         }
       }},
      {"ForeignFilesBesideTheArchives", 0, true,
       [](SimulatedSite& s, auto&) {
         for (const char* name : kForeignNames) {
           std::ofstream(s.path("program/rawdata/") + name) << "somebody else's";
           std::ofstream(s.path("program/release/") + name) << "somebody else's";
         }
       },
       [](SimulatedSite& s, double) {
         for (const char* folder : {"program/rawdata/", "program/release/"}) {
           for (const char* name : kForeignNames) {
             std::ifstream file(s.path(folder) + name);
             std::string bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
             EXPECT_EQ(bytes, "somebody else's") << folder << name;
           }
         }
       }},
      {"ControllerAnswersWithoutEnd", 0, true,
       [both](SimulatedSite& s, auto& o) {
         s.program->environment["ZIVO_SSH_COMMAND_TIME_LIMIT_MS"] = "1500";
         both(o, "--endless --fault-command port", s.network);
       }},
      {"ControllerTrickles", 0, true,
       [both](SimulatedSite& s, auto& o) {
         s.program->environment["ZIVO_SSH_COMMAND_TIME_LIMIT_MS"] = "1500";
         both(o, "--trickle --fault-command port", s.network);
       }},
      {"ToolLeavesAHelperOnItsOutput", 0, true,
       [](SimulatedSite& s, auto&) {
         std::string tool = s.path("drive_c/Program Files (x86)/raidinf/raidinf.exe");
         fs::rename(tool, tool + ".real");
         std::ofstream(tool) << "#!/bin/sh\n\"$0.real\" \"$@\"\nstatus=$?\n"
                             << "setsid sleep 30 &\nexit $status\n";
         fs::permissions(tool, fs::perms::owner_all);
         s.program->environment["ZIVO_COMMAND_TIME_LIMIT_MS"] = "5000";
       },
       // Waiting for the helpers would take 30 seconds a call.
       [](SimulatedSite&, double seconds) { EXPECT_LT(seconds, 25); }},
      {"ToolLeavesAWriterOnItsOutput", 0, true,
       [](SimulatedSite& s, auto&) {
         std::string tool = s.path("drive_c/Program Files (x86)/raidinf/raidinf.exe");
         fs::rename(tool, tool + ".real");
         std::ofstream(tool)
             << "#!/bin/sh\n\"$0.real\" \"$@\"\nstatus=$?\n"
             // The helper has begun writing when the tool ends.
             << "[ -e \"$0.wrote\" ] || { : > \"$0.wrote\"; "
             << "setsid sh -c 'yes | head -c 4096; : > \"$0.go\"; exec yes' \"$0\" & "
             << "while [ ! -e \"$0.go\" ]; do sleep 0.01; done; }\nexit $status\n";
         fs::permissions(tool, fs::perms::owner_all);
         s.program->environment["ZIVO_COMMAND_TIME_LIMIT_MS"] = "5000";
       },
       [](SimulatedSite& s, double seconds) {
         EXPECT_LT(seconds, 25);
         EXPECT_EQ(count_lines(s.program->log_lines(),
                               "WARN : [openv check ] コマンドの終了後も出力が続いたため、読むのを"
                               "やめた。("),
                   1);
       }},
      {"ControllerFloodsNewlines", 0, true,
       [both](SimulatedSite& s, auto& o) {
         s.program->environment["ZIVO_SSH_LOGIN_LIMIT_MS"] = "2000";
         both(o, "--newline-flood", s.network);
       },
       [](SimulatedSite& s, double seconds) {
         EXPECT_LT(seconds, 20);
         EXPECT_EQ(count_lines(s.program->log_lines(), "ログインが制限時間(2秒)内に終わらなかった"),
                   2);
       }},
      // A hostile host at CTL1 of array 1 forges a packet's padding under a valid MAC: the
      // attempt ends with an ERROR that names it, and the array is collected through CTL2.
      {"HostileHostForgesThePadding", 0, true,
       [](SimulatedSite& s, auto& o) {
         o["127." + s.network + ".1.1"] = "--forge-etm-padding hmac-sha2-256-etm@openssh.com";
       },
       expect_array_1_through_ctl2},
      // A host at CTL1 of array 1 floods packets of an unknown type before the keys: it is given
      // up at once, the program holding far less than the flood (its session's budget and its
      // own base), and the array is collected through CTL2.
      {"HostileHostFloodsBeforeTheKeys", 0, true,
       [](SimulatedSite& s, auto& o) { o["127." + s.network + ".1.1"] = "--flood-before-kex"; },
       [](SimulatedSite& s, double seconds) {
         EXPECT_LT(seconds, 15);
         expect_array_1_through_ctl2(s, seconds);
       },
       1, 64 * 1024},
      // The transport to CTL1 of array 1 breaks after the login, at the serial probe: no
      // attempt more on it and no pause, the cause said, and CTL2 collects.
      {"TransportBreaksAfterTheLogin", 0, true,
       [](SimulatedSite& s, auto& o) {
         o["127." + s.network + ".1.1"] = "--drop-after 0 --fault-command system";
       },
       [](SimulatedSite& s, double seconds) {
         if (seconds == 0) {
           return;  // the normal passes
         }
         EXPECT_LT(seconds, 10);
         EXPECT_EQ(count_lines(s.program->log_lines(), "シリアル番号取得失敗(retry count:1)"), 1);
         EXPECT_EQ(
             count_lines(s.program->log_lines(),
                         "原因:ログインの後、コントローラとの通信がSSHの手順に反したか途切れた"),
             1);
         EXPECT_EQ(archives_in(s.path("program/release"), "412341").size(), 2u);
       }},
      {"HostileHostForgesThePaddingUnderSha512", 0, true,
       [](SimulatedSite& s, auto& o) {
         o["127." + s.network + ".1.1"] = "--forge-etm-padding hmac-sha2-512-etm@openssh.com";
       },
       expect_array_1_through_ctl2},
      // Controllers whose two directions use ciphers of different kinds, each way round.
      {"CiphersOfTwoKindsOneEachWay", 0, true,
       [](SimulatedSite& s, auto& o) {
         for (const char* controller : {".1.1", ".1.2"}) {
           o["127." + s.network + controller] =
               "--ciphers aes128-gcm@openssh.com --ciphers-to-client "
               "chacha20-poly1305@openssh.com";
         }
         for (const char* controller : {".2.1", ".2.2"}) {
           o["127." + s.network + controller] =
               "--ciphers chacha20-poly1305@openssh.com --ciphers-to-client "
               "aes128-gcm@openssh.com";
         }
       },
       [](SimulatedSite& s, double) {
         EXPECT_EQ(archives_in(s.path("program/release"), "412341").size(), 2u);
       }},
      {"ChannelClosedWithoutStatus", 0, true,
       [both](SimulatedSite& s, auto& o) {
         // The cut answer is refused; the command tried again answers whole.
         both(o, "--no-status-after 100 --fault-command port --fail-first 1", s.network);
       },
       [](SimulatedSite& s, double) {
         EXPECT_EQ(count_lines(s.program->log_lines(),
                               "リモートコマンドの終了ステータスが届かないまま、チャネルが閉じら"
                               "れた。(raidcom get port)"),
                   1);
       }},
      {"SerialCommandNeverEnds", 0, true,
       [both](SimulatedSite& s, auto& o) {
         s.program->environment["ZIVO_SSH_COMMAND_TIME_LIMIT_MS"] = "1500";
         both(o, "--trickle --fault-command system", s.network);
       },
       [](SimulatedSite& s, double seconds) {
         EXPECT_LT(seconds, 20);
         EXPECT_EQ(count_lines(s.program->log_lines(), "raidcom get systemの実行エラー(error:127)"),
                   2);
       }},
      {"PoolAnswerOfJunkLines", 0, true,
       [](SimulatedSite& s, auto&) {
         std::ofstream pool(s.path("controllers/410001/pool_-key_basic_-pcap.txt"));
         pool << "PID  POLS  LDEV#\n";
         for (int line = 0; line < 200000; ++line) {
           pool << "x\n";
         }
       },
       [](SimulatedSite& s, double seconds) {
         if (seconds == 0) {
           return;  // after the normal passes
         }
         fs::remove(s.path("controllers/410001/pool_-key_basic_-pcap.txt"));
         EXPECT_LT(fs::file_size(s.path("program/ZIVO_WATCH_EXEC_for_k.log")), 1u << 20);
         EXPECT_EQ(count_lines(s.program->log_lines(), "LDEV#列に届かない行のため"), 10);
         EXPECT_EQ(count_lines(s.program->log_lines(),
                               "LDEV#列に届かない行のWARNは10件まで書き、残り199990件を省いた。"),
                   1);
       }},
      // The LDEV# column of the controller's pool answer holds a command separator: the line is
      // skipped with a WARN, and nothing with it reaches the controller.
      {"PoolAnswerWithACommandSeparator", 0, true,
       [both](SimulatedSite& s, auto& o) {
         std::ofstream(s.path("controllers/410001/pool_-key_basic_-pcap.txt"))
             << "PID  POLS  LDEV#\n000  POLN  1;id \n001  POLN  12288\n";
         both(o, "--command-log " + s.path("sent.txt"), s.network);
       },
       [](SimulatedSite& s, double seconds) {
         if (seconds == 0) {
           return;  // after the normal passes
         }
         fs::remove(s.path("controllers/410001/pool_-key_basic_-pcap.txt"));
         EXPECT_EQ(count_lines(s.program->log_lines(),
                               "コマンドに入れられない文字を含むLDEV#のため、ボリューム情報を取得し"
                               "ない。(2行目)"),
                   1);
         std::ifstream sent(s.path("sent.txt"));
         std::string commands((std::istreambuf_iterator<char>(sent)),
                              std::istreambuf_iterator<char>());
         EXPECT_NE(commands.find("raidcom get ldev -ldev_id 12288"), std::string::npos);
         EXPECT_EQ(commands.find(';'), std::string::npos);
       }},
      // CTL1 of array 1 never answers the TCP handshake (its kernel drops the SYNs): it is given
      // up at the connect limit, and the array is collected through CTL2.
      {"Ctl1DropsTheHandshake", 0, true,
       [](SimulatedSite& s, auto& o) {
         s.program->environment["ZIVO_SSH_CONNECT_LIMIT_MS"] = "2000";
         o["127." + s.network + ".1.1"] = "--drop-syns";
       },
       [](SimulatedSite& s, double seconds) {
         EXPECT_EQ(archives_in(s.path("program/release"), "412341").size(), 2u);
         if (seconds == 0) {
           return;  // after the normal passes
         }
         // One attempt at CTL1 for each of its logins, each at the limit and no longer.
         int attempts =
             count_lines(s.program->log_lines(), "failed to connect! check address(error:110)");
         EXPECT_GE(attempts, 1);
         EXPECT_LT(seconds, 2.0 * attempts + 10);
         EXPECT_GE(count_lines(s.program->log_lines(), "原因:コントローラが時間内に応答しなかった"),
                   1);
       }},
      {"ForgedLimitInTheEnvironment", 0, true,
       [](SimulatedSite& s, auto&) {
         s.program->environment["ZIVO_COMMAND_TIME_LIMIT_MS"] =
             "1\r\n2026/12/13 00:00:00 ERROR: forged";
       },
       [](SimulatedSite& s, double) {
         EXPECT_EQ(count_lines(s.program->log_lines(), "(値:1\\r\\n2026/12/13 00:00:00 ERROR: fo)"),
                   1);
         std::ifstream log(s.path("program/ZIVO_WATCH_EXEC_for_k.log"), std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
         EXPECT_EQ(bytes.find("\n2026/12/13 00:00:00 ERROR: forged"), std::string::npos);
       }},
      {"KilledWhileCopyingToRelease", -1, false,
       [](SimulatedSite& s, auto&) {
         std::string release = s.path("program/release");
         std::vector<std::string> earlier = names_in(release);
         s.program->kill_when = [release, earlier] {
           for (const std::string& name : names_in(release)) {
             bool fresh = std::find(earlier.begin(), earlier.end(), name) == earlier.end();
             if (fresh && name.rfind("RIZAvazuve_412341_", 0) == 0) {
               return true;
             }
           }
           return false;
         };
       }},
      {"ACopyCutShortByAnEarlierKill", 0, true,
       [](SimulatedSite& s, auto&) {
         // What a pass killed while copying its zip to release leaves: a generation in rawdata
         // and the first half of it in release, without its ".end".
         std::string name = "RIZAvazuve_412341_20261101000000";
         fs::create_directory(s.path("program/rawdata/") + name);
         fs::copy_file(first_zip_of_array_1(s), s.path("program/rawdata/") + name + ".zip");
         std::string bytes = files_below(s.path("program/rawdata"), name + ".zip").begin()->second;
         std::ofstream(s.path("program/release/") + name + ".zip", std::ios::binary)
             << bytes.substr(0, bytes.size() / 2);
       },
       [](SimulatedSite& s, double) {
         EXPECT_FALSE(fs::exists(s.path("program/release/RIZAvazuve_412341_20261101000000.zip")));
         EXPECT_EQ(count_lines(s.program->log_lines(),
                               "公開が中断されたzipファイル(endファイル無し)を削除した:"
                               "release\\RIZAvazuve_412341_20261101000000.zip"),
                   1);
       }},
      // The scheduler ends a pass while 7-Zip hangs: the tool ends with it, and does not meet the
      // next pass.
      {"KilledWhileAToolHangs", -1, false,
       [](SimulatedSite& s, auto&) {
         replace_7za(s, "case \"$*\" in a*412341*) exec sleep 613 ;; esac");
         s.program->kill_when = [] {
           return std::system("pgrep -f 'slee[p] 613' > /dev/null") == 0;
         };
       },
       [](SimulatedSite&, double seconds) {
         // A tool left running would hold the pass's output open for its ten minutes.
         EXPECT_LT(seconds, 60);
         bool gone = false;
         for (int wait = 0; wait < 50 && !gone; ++wait) {
           gone = std::system("pgrep -f 'slee[p] 613' > /dev/null") != 0;
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
         EXPECT_TRUE(gone) << "a hung tool outlived the pass (" << seconds << " s)";
       }},
      {"KilledBetweenTheCopyAndTheEnd", -1, false,
       [](SimulatedSite& s, auto&) {
         replace_7za(
             s, std::string("case \"$*\" in t*412341*) ") + kKillTheProgram + "; exit 1 ;; esac");
       }},
  };
}

class FaultMatrix : public ::testing::TestWithParam<int> {};

// Every ".end" of the collection's own in release stands beside a zip that 7za tests good; how
// many there were.
int expect_every_end_has_a_good_zip(const std::string& release) {
  int ends = 0;
  for (const auto& entry : fs::directory_iterator(release)) {
    if (!is_collection_name(entry.path().filename().string(), "[A-Za-z0-9]{1,8}", "\\.end")) {
      continue;
    }
    ++ends;
    fs::path zip = entry.path();
    zip.replace_extension(".zip");
    EXPECT_TRUE(fs::exists(zip)) << entry.path();
    EXPECT_EQ(std::system(("7za t '" + zip.string() + "' > /dev/null 2>&1").c_str()), 0) << zip;
  }
  return ends;
}

TEST_P(FaultMatrix, PromisesHold) {
  const Row row = rows()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(row.name);
  std::string network = network_of(GetParam());
  SimulatedSite site("--arrays 2 --network " + network);
  site.network = network;
  std::string program = site.path("program");

  // A first pass leaves one archive per array: what must not be lost.
  site.start_controllers();
  ASSERT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  std::vector<std::string> before = names_in(program + "/rawdata");
  ASSERT_EQ(archives_in(program + "/release", "412341").size(), 2u);
  std::vector<std::string> first_of_array_2 = archives_in(program + "/release", "412342");
  site.controllers.clear();

  std::string port_answer = site.path("controllers/410001/port.txt");
  std::ifstream saved(port_answer, std::ios::binary);
  std::string port((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  std::map<std::string, std::string> options;
  row.fault(site, options);
  site.start_controllers({}, options);
  auto started = std::chrono::steady_clock::now();
  ProgramRun run = site.program->run_in_a_new_second();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(run.exit_status, row.exit_status);
  if (row.most_resident_kb != 0) {
    EXPECT_LT(run.peak_resident_kb, row.most_resident_kb);
  }
  if (row.check) {
    row.check(site, seconds);
  }
  if (row.other_published) {
    auto published = archives_in(program + "/release", "412342");
    EXPECT_EQ(published.size(), 2u);
    EXPECT_NE(published, first_of_array_2) << "array 2 was not published anew";
  }
  if (fs::is_directory(program + "/release")) {
    expect_every_end_has_a_good_zip(program + "/release");
  }
  for (const std::string& name : before) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".zip") {
      EXPECT_TRUE(fs::exists(program + "/rawdata/" + name)) << name << " was lost";
    }
  }

  // The fault goes; a normal pass leaves what a pass without it would.
  site.controllers.clear();
  site.program->kill_when = nullptr;
  site.program->file_size_limit = 0;
  site.program->environment.erase("ZIVO_SSH_INACTIVITY_LIMIT_MS");
  site.program->environment.erase("ZIVO_COMMAND_TIME_LIMIT_MS");
  site.program->environment.erase("ZIVO_SSH_COMMAND_TIME_LIMIT_MS");
  site.program->environment.erase("ZIVO_SSH_LOGIN_LIMIT_MS");
  site.program->environment.erase("ZIVO_SSH_CONNECT_LIMIT_MS");
  fs::remove(program + "/7za.exe");
  if (!fs::is_directory(program + "/release")) {
    fs::remove(program + "/release");
  }
  std::ifstream pristine(site.path("program/RM_command.txt"));
  std::string list((std::istreambuf_iterator<char>(pristine)), std::istreambuf_iterator<char>());
  std::ofstream(program + "/RM_command.txt")
      << list.substr(0, list.find("raidcom delete ldev 1\n"));
  std::ofstream(port_answer, std::ios::binary) << port;
  std::vector<std::string> published_before;
  if (fs::is_directory(program + "/release")) {
    published_before = names_in(program + "/release");
  }
  site.start_controllers();
  for (int pass = 0; pass < row.normal_passes; ++pass) {
    EXPECT_EQ(site.program->run_in_a_new_second().exit_status, 0);
  }
  if (row.check) {
    row.check(site, 0);
  }
  for (const std::string serial : {"412341", "412342"}) {
    auto published = archives_in(program + "/release", serial);
    ASSERT_EQ(published.size(), 2u) << serial;  // one zip and its .end, both new
    EXPECT_EQ(std::find(published_before.begin(), published_before.end(), published[0]),
              published_before.end())
        << serial << " was not published by the normal pass";
    for (const std::string& name : archives_in(program + "/rawdata", serial)) {
      if (fs::is_directory(program + "/rawdata/" + name)) {
        EXPECT_TRUE(fs::exists(program + "/rawdata/" + name + ".zip")) << name << " left behind";
      }
    }
  }
  // The normal passes published both arrays: the walk found their markers.
  EXPECT_GE(expect_every_end_has_a_good_zip(program + "/release"), 2);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, FaultMatrix,
                         ::testing::Range(0, static_cast<int>(rows().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(rows()[static_cast<size_t>(info.param)].name);
                         });

}  // namespace
