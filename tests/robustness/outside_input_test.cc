// Every reader of outside input (ini files, property files, command output, folder listings)
// fed with generated garbage made of the fragments they look for: no crash, no exception, and
// results in their ranges.
#include <algorithm>
#include <filesystem>
#include <random>

#include "app/collection_cycle.h"
#include "archive/archive_list.h"
#include "archive/archive_retention.h"
#include "archive/archive_sort.h"
#include "changes/config_changes.h"
#include "changes/ignore_patterns.h"
#include "discovery/environment.h"
#include "discovery/property_readers.h"
#include "discovery/raidinf_locator.h"
#include "discovery/watch_config.h"
#include "dump/dump.h"
#include "log/log.h"
#include "log/log_level.h"
#include "platform/cp932.h"
#include "report/config_report.h"
#include "support/unit_test.h"

namespace {

// The step switches of the program, and one more that is off by default, as a new step's is.
const SwitchSetting kOffByDefault = {"manifest", false, "", nullptr, ""};
std::vector<SwitchSetting> step_switches() {
  std::vector<SwitchSetting> switches = program_collection_steps().switches();
  switches.push_back(kOffByDefault);
  return switches;
}

// What the readers look for; the switches' keys come from the settings table below.
const char* const kFragments[] = {
    "log_life_time", "user=", "password=", "=", "on", "off", "ON", "99999999999999999999", "-7",
    "info_raidinf_exe", "info_raidinf_exe=", "com.storage.sanproject.registry.host=",
    "port.setting.RMIClassLoaderHttps.localport=", "com.storage.sanproject.addr.gum1=",
    "com.storage.sanproject.addr.gum2=", "com.storage.sanproject.process.status=", "Ready",
    "ConfigReport_Zvn", "LDEV#", "Serial# : ", "level=",
    // what cmd.exe reads as operators, expansions and escapes
    "&", "|", ">", "<", "^", "%", "%PATH%", "\"", "\\", "(", ")", " & echo pwned > pwned.txt & ",
    "trace", " ", "\t", "#", "\\", "\r", "\n", "\r\n", std::string("\0", 1).c_str(), "\x81",
    "\x95\x5C", "\xFF", "_", ".", ".zip",
    // 7-Zip's listing of an earlier archive, and the operator's ignore patterns
    "----------", "Path = ", "412341_20261213010001_configinfo.txt", "*", "?", "*FIBRE"};

// The fragments, with every switch's key alone and set on.
const std::vector<std::string>& fragments() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> list;
    for (const char* fragment : kFragments) {
      list.push_back(fragment[0] == '\0' ? std::string(1, '\0') : std::string(fragment));
    }
    for (const SwitchSetting& key : watch_switches(step_switches())) {
      list.push_back(key.key);
      list.push_back(std::string(key.key) + "=on");
    }
    return list;
  }();
  return all;
}

std::string without_blanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }),
             text.end());
  return text;
}

class Garbage {
 public:
  explicit Garbage(unsigned seed) : random_(seed) {}

  std::string text() {
    std::string result;
    int pieces = static_cast<int>(random_() % 40);
    for (int i = 0; i < pieces; ++i) {
      switch (random_() % 6) {
        case 0:
          result += std::string(random_() % 3 == 0 ? 70000 : 40, static_cast<char>(random_()));
          break;
        case 1:
          result += static_cast<char>(random_());
          break;
        default:
          result += fragments()[random_() % fragments().size()];
      }
    }
    return result;
  }

  // A name a folder can hold: no '/' and no NUL.
  std::string file_name() {
    std::string name = text().substr(0, 200);
    for (char& c : name) {
      if (c == '/' || c == '\0') {
        c = '_';
      }
    }
    return name.empty() || name == "." || name == ".." ? "x" : name;
  }

 private:
  std::mt19937 random_;
};

class OutsideInputTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    log_output_level = ERROR;  // the log stays small; the readers still format every message
    std::filesystem::create_directories("tmp_env");
    std::filesystem::create_directories("tmp/410001");
  }
};

TEST_F(OutsideInputTest, IniAndPropertyFiles) {
  for (unsigned seed = 0; seed < 150; ++seed) {
    Garbage garbage(seed);
    write_file("log_config_for_k.ini", garbage.text());
    uint8_t level = read_log_level();
    EXPECT_TRUE(level >= TRACE && level <= ERROR) << seed;

    std::string settings = garbage.text();
    write_file("watch_for_k.ini", settings);
    read_watch_config(watch_settings, step_switches());
    EXPECT_TRUE(watch_settings.log_life_time >= 1 && watch_settings.log_life_time <= 10) << seed;
    // A switch that is off by default is on only where the file says "KEY=on" (blanks and tabs
    // aside, "on" in any case): no other garbage turns it on.
    std::string said = ascii_lower(without_blanks(settings));
    for (const SwitchSetting& key : watch_switches(step_switches())) {
      EXPECT_TRUE(key.default_on || !watch_settings.is_on(key) ||
                  said.find(std::string(key.key) + "=on") != std::string::npos)
          << key.key << " " << seed;
    }

    write_file("tmp_env/env.properties", garbage.text());
    write_file("tmp_env/mappsetportset.properties", garbage.text());
    write_file("tmp/410001/GumIPaddress.properties", garbage.text());
    disk_array_list = DiskArrayList();
    disk_array_list[0].list_number = 1;
    disk_array_list[0].folder_name = "410001";
    for (int result : {get_svp_ip_address(svp_ip_address), get_port_number(svp_port_number),
                       get_array_ip_addresses(disk_array_list, unusable)}) {
      EXPECT_TRUE(result == 0 || result == -1) << seed;
    }

    write_file("search_file_for_k.ini", garbage.text());
    fake.script("where /r \"" + std::string(kDefaultRaidinfFolder) + "\" raidinf.exe", "", 1);
    locate_raidinf(raidinf_folder);
  }
}

TEST_F(OutsideInputTest, CommandOutputs) {
  raidinf_folder = "C:\\raidinf";
  const std::string tool = "\"C:\\raidinf\\raidinf\"";
  for (unsigned seed = 0; seed < 60; ++seed) {
    Garbage garbage(1000 + seed);
    fake.script(tool + " get reportinfo -servername \"h\"", garbage.text());
    fake.script("where /r rawdata\\W Report_20261212090307_ConfigReport_Zvn.tgz", garbage.text());
    int result = collect_config_report(
        {raidinf_folder, "h", "1", "u", "p", CheckedSerial::check("1"), "rawdata\\W"}, 0);
    EXPECT_TRUE(result == 0 || result == -1) << seed;
  }
}

// The change report: 7-Zip's listing of the earlier archive, the previous and the current
// configinfo files and the ignore patterns, all garbage. The report is written, and nothing of it
// is an ERROR.
TEST_F(OutsideInputTest, ChangeReport) {
  const std::string work = "rawdata\\RIZAvazuve_412341_20261214010000";
  const std::string archive = "\"rawdata\\RIZAvazuve_412341_20261213010000.zip\"";
  std::filesystem::create_directories("rawdata/RIZAvazuve_412341_20261214010000");
  write_file("rawdata/RIZAvazuve_412341_20261213010000.zip", "");
  for (unsigned seed = 0; seed < 40; ++seed) {
    Garbage garbage(3000 + seed);
    fake.script("7za.exe l -slt " + archive,
                "----------\nPath = 412341_20261213010001_configinfo.txt\n" + garbage.text());
    fake.script("7za.exe e -so " + archive + " \"412341_20261213010001_configinfo.txt\"",
                garbage.text());
    write_file("rawdata/RIZAvazuve_412341_20261214010000/412341_20261214010001_configinfo.txt",
               garbage.text());
    write_file(kIgnorePatternsFile, garbage.text());
    clear_log();
    log_output_level = WARN;
    EXPECT_TRUE(collect_config_changes({environment, disk_array_list[0], nullptr,
                                        CheckedSerial::check("412341"), work,
                                        work + "\\412341_20261214010001_configinfo.txt"}))
        << seed;
    for (const std::string& line : log_lines()) {
      EXPECT_NE(line.rfind(" ERROR", 0), 0u) << seed << line;
    }
  }
}

TEST_F(OutsideInputTest, FolderListings) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    std::filesystem::remove_all("rawdata");
    std::filesystem::create_directory("rawdata");
    Garbage garbage(2000 + seed);
    for (int i = 0; i < 120; ++i) {
      std::string name = garbage.file_name() + std::to_string(i) + (i % 2 == 0 ? ".zip" : ".ZIP");
      if (i % 17 == 0) {
        std::filesystem::create_directory("rawdata/" + name);
      } else {
        write_file("rawdata/" + name, "");
      }
    }
    clear_lists(archives);
    ASSERT_TRUE(get_filename_in_directory(archives, "rawdata", kRawdataList));
    EXPECT_LE(archives.rawdata_log_list.entries.size(), 120u);
    sort_log_list(archives, kRawdataList);
    archives.invalid_serial_list.clear();
    ASSERT_TRUE(get_invalid_serial_in_directory(archives, disk_array_list, "rawdata"));
    EXPECT_LE(archives.invalid_serial_list.size(), 120u);
    delete_surplus_logfile(archives, watch_settings.log_life_time, kRawdataList,
                           archives.rawdata_log_list.entries.empty()
                               ? ""
                               : archives.rawdata_log_list.entries[0].serial);
    delete_surplus_logfile(archives, watch_settings.log_life_time, kReleaseList, "x");
  }
}

}  // namespace
