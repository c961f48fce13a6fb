// The text files of the Windows package: what the program reads from them is its defaults, and
// they are plain ASCII (safe in code page 932) with CR LF line ends.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/collection_cycle.h"
#include "changes/ignore_patterns.h"
#include "discovery/environment.h"
#include "discovery/raidinf_locator.h"
#include "discovery/watch_config.h"
#include "log/log.h"
#include "log/log_level.h"
#include "support/unit_test.h"

namespace {

std::string package_file(const std::string& name) {
  std::ifstream in(std::string(ZIVO_SOURCE_DIR) + "/package/templates/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PackageTemplates : public UnitTest {
 protected:
  void install(const std::string& name) { write_file(name, package_file(name)); }
};

TEST_F(PackageTemplates, WhatTheProgramReadsIsItsDefaults) {
  for (const char* name : {"watch_for_k.ini", "log_config_for_k.ini", "search_file_for_k.ini",
                           kIgnorePatternsFile}) {
    install(name);
  }
  WatchSettings read;
  const std::vector<SwitchSetting> step_switches = program_collection_steps().switches();
  read_watch_config(read, step_switches);
  WatchSettings defaults;
  for (const SwitchSetting& key : watch_switches(step_switches)) {
    EXPECT_EQ(read.is_on(key), key.default_on) << key.key;
  }
  EXPECT_EQ(read.log_life_time, defaults.log_life_time);
  EXPECT_EQ(read.user, "");
  EXPECT_EQ(read.password, "");
  EXPECT_EQ(read_log_level(), INFO);
  EXPECT_TRUE(read_ignore_patterns().empty());  // an example, commented out
  fake.script("where /r \"" + std::string(kDefaultRaidinfFolder) + "\" raidinf.exe",
              std::string(kDefaultRaidinfFolder) + "\\raidinf.exe\n");
  std::string folder;
  EXPECT_TRUE(locate_raidinf(folder));
  EXPECT_EQ(folder, kDefaultRaidinfFolder);
  // Not one WARN or ERROR: every setting was read as written.
  for (const std::string& line : log_lines()) {
    EXPECT_EQ(line.find("WARN"), std::string::npos) << line;
    EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
  }
}

// Every template with CR LF for Notepad, in ASCII. README-windows.txt quotes the log's Japanese
// texts: it is kept in UTF-8 with LF here and packaged in code page 932 with CR LF.
TEST_F(PackageTemplates, AsciiWithCrLfLineEnds) {
  size_t walked = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ZIVO_SOURCE_DIR) + "/package/templates")) {
    ++walked;
    std::string name = entry.path().filename().string();
    std::string text = package_file(name);
    SCOPED_TRACE(name);
    ASSERT_FALSE(text.empty());
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      ASSERT_TRUE(c < 0x80 && (c >= 0x20 || c == '\r' || c == '\n')) << "byte " << i;
      if (c == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "line feed without CR at " << i;
      }
    }
  }
  EXPECT_EQ(walked, 5u);                                          // the five templates
  EXPECT_EQ(package_file("log_config_for_k.ini"), "level=info");  // one bare setting
}

// A switch is described once, in its row of the settings table: the template, README's settings
// and README-windows' list each give its line with its default and that description, so that a new
// switch nobody documented fails here instead of surprising an operator; and the template has no
// switch that the table lacks.
TEST_F(PackageTemplates, EverySwitchIsDescribedWhereOperatorsRead) {
  auto read = [](const std::string& path) {
    std::ifstream in(std::string(ZIVO_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return "\n" + text;
  };
  const std::string templ = read("package/templates/watch_for_k.ini");
  const std::string readme = read("README.md");
  const std::string readme_windows = read("package/README-windows.txt");
  const std::vector<SwitchSetting> switches = watch_switches(program_collection_steps().switches());
  ASSERT_FALSE(switches.empty());
  // Every on/off line of the template is a switch of the table: a row forgotten fails here.
  for (size_t at = templ.find("=o"); at != std::string::npos; at = templ.find("=o", at + 1)) {
    std::string key = templ.substr(templ.rfind('\n', at) + 1, at - templ.rfind('\n', at) - 1);
    EXPECT_TRUE(std::any_of(switches.begin(), switches.end(),
                            [&](const SwitchSetting& known) { return key == known.key; }))
        << key << " has no row in the settings table";
  }
  for (const SwitchSetting& key : switches) {
    SCOPED_TRACE(key.key);
    const std::string line = std::string(key.key) + "=" + (key.default_on ? "on" : "off");
    const std::string description = key.description;
    ASSERT_FALSE(description.empty());
    EXPECT_NE(templ.find("\n# " + std::string(key.key) + ": " + description + "\n" + line + "\n"),
              std::string::npos);
    for (const std::string* document : {&readme, &readme_windows}) {
      size_t at = document->find("\n    " + line + " ");
      ASSERT_NE(at, std::string::npos);
      std::string listed = document->substr(at + 1, document->find('\n', at + 1) - at - 1);
      EXPECT_NE(listed.find(description), std::string::npos) << listed;
    }
  }
}

}  // namespace
