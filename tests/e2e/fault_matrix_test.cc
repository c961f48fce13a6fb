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
         s.program->environment["ZIVO_SSH_INACTIVITY_LIMIT_MS"] = "500";
         both(o, "--silent", s.network);
       }},
      {"PackingFails", 0, false,
       [](SimulatedSite& s, auto&) { replace_7za(s, "[ \"$1\" = a ] && exit 2"); }},
      {"PackingHangs", 0, true,
       [](SimulatedSite& s, auto&) {
         s.program->environment["ZIVO_COMMAND_TIME_LIMIT_MS"] = "700";
         replace_7za(s, "case \"$*\" in a*412341*) exec sleep 600 ;; esac");
       }},
      {"ReleaseNotWritable", 0, false,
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
         replace_7za(s,
                     std::string("case \"$*\" in a*412341*) head -c 300 /dev/urandom > \"$2\"; ") +
                         kKillTheProgram + "; exit 1 ;; esac");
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
      {"KilledBetweenTheCopyAndTheEnd", -1, false,
       [](SimulatedSite& s, auto&) {
         replace_7za(
             s, std::string("case \"$*\" in t*412341*) ") + kKillTheProgram + "; exit 1 ;; esac");
       }},
  };
}

class FaultMatrix : public ::testing::TestWithParam<int> {};

// Every ".end" in release stands beside a zip that 7za tests good.
void expect_every_end_has_a_good_zip(const std::string& release) {
  for (const auto& entry : fs::directory_iterator(release)) {
    if (entry.path().extension() != ".end") {
      continue;
    }
    fs::path zip = entry.path();
    zip.replace_extension(".zip");
    EXPECT_TRUE(fs::exists(zip)) << entry.path();
    EXPECT_EQ(std::system(("7za t '" + zip.string() + "' > /dev/null 2>&1").c_str()), 0) << zip;
  }
}

// Work folders are named to the second: each pass starts in a second of its own.
ProgramRun run_in_a_new_second(ProgramFolder& program) {
  std::time_t now = std::time(nullptr);
  while (std::time(nullptr) == now) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return program.run();
}

std::vector<std::string> archives_in(const std::string& folder, const std::string& serial) {
  std::vector<std::string> names;
  for (const std::string& name : names_in(folder)) {
    if (name.rfind("RIZAvazuve_" + serial + "_", 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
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
  ASSERT_EQ(run_in_a_new_second(*site.program).exit_status, 0);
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
  int status = run_in_a_new_second(*site.program).exit_status;
  EXPECT_EQ(status, row.exit_status);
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
  EXPECT_EQ(run_in_a_new_second(*site.program).exit_status, 0);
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
  expect_every_end_has_a_good_zip(program + "/release");
}

INSTANTIATE_TEST_SUITE_P(EveryRow, FaultMatrix,
                         ::testing::Range(0, static_cast<int>(rows().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(rows()[static_cast<size_t>(info.param)].name);
                         });

}  // namespace
