// The execution log of a fixed simulated pass, byte for byte: three arrays (the second not
// monitored), dumps on, the first array's CTL1 down. Time stamps, the site's folder, pointer
// values and the fingerprints of the controllers' fresh host keys are the only parts that may
// differ between runs; they are replaced by placeholders. A
// change of what the program logs shows here first.
//
// After an intended change: ZIVO_UPDATE_GOLDEN=1 ./build/tests/end_to_end_tests
//   --gtest_filter='GoldenLog*' writes the new expected log, to be read and committed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include "support/simulated_site.h"

namespace {

const std::string kExpected = std::string(ZIVO_SOURCE_DIR) + "/tests/e2e/golden/fixed_pass.log";

std::string backslashed(std::string path) {
  for (char& c : path) {
    c = c == '/' ? '\\' : c;
  }
  return path;
}

// The log as text with its varying parts replaced.
std::string normalized(const std::string& log, const std::string& root) {
  std::string text = log;
  for (const std::string& place : {root, backslashed(root)}) {
    for (size_t at = text.find(place); at != std::string::npos; at = text.find(place, at)) {
      text.replace(at, place.size(), "<site>");
    }
  }
  text = std::regex_replace(text, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"), "<time>");
  text = std::regex_replace(text, std::regex(R"(\d{14})"), "<stamp>");
  text = std::regex_replace(text, std::regex(R"(SHA256:[A-Za-z0-9+/]{43})"), "SHA256:<key>");
  return std::regex_replace(text, std::regex(R"(0x[0-9a-f]+)"), "<pointer>");
}

TEST(GoldenLog, AFixedPassLogsTheSameBytes) {
  SimulatedSite site(
      "--arrays 3 --status Ready,Stopped,Ready --dump on --network 77 --level trace");
  site.start_controllers({"127.77.1.1"});
  ASSERT_EQ(site.program->run().exit_status, 0);
  std::string log = normalized(site.program->read("ZIVO_WATCH_EXEC_for_k.log"), site.root);
  if (std::getenv("ZIVO_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(kExpected, std::ios::binary) << log;
  }
  std::ifstream expected_file(kExpected, std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(expected_file)),
                       std::istreambuf_iterator<char>());
  EXPECT_EQ(log, expected);
}

}  // namespace
