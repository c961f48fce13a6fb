/*
 * Gives each unit test a fresh temporary working folder, a fresh exec log at trace level and the
 * FakePlatform as platform(). SetUp does this, and TearDown undoes it in reverse order. The log
 * helpers read that folder's log and take off each line's time stamp.
 */
#include "support/unit_test.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "log/log.h"
#include "util/text_lines.h"

void UnitTest::SetUp() {
  // The previous folder is saved so that TearDown can leave the temporary folder before removing
  // it.
  previous_folder_ = std::filesystem::current_path();
  char pattern[] = "/tmp/zivo_unit_XXXXXX";
  folder = mkdtemp(pattern);
  std::filesystem::current_path(folder);
  open_exec_log("ZIVO_WATCH_EXEC_for_k.log");
  log_output_level = TRACE;
  fake.set_clock(2026, 12, 12, 9, 3, 7);
  set_platform(&fake);
}

void UnitTest::TearDown() {
  set_platform(nullptr);
  log_output_level = INFO;
  std::filesystem::current_path(previous_folder_);
  // The log is moved to /dev/null before the folder goes, so later logging no longer writes into
  // the removed folder.
  open_exec_log("/dev/null");
  std::filesystem::remove_all(folder);
}

std::vector<std::string> log_lines_of(const std::string& content) {
  std::vector<std::string> lines;
  for (std::string line : split_lines(content)) {
    // A trailing CR is taken off, so lines ending in CR LF compare equal to plain text.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // The first 19 characters are dropped as the time stamp; a shorter line is kept whole.
    lines.push_back(line.size() >= 19 ? line.substr(19) : line);
  }
  return lines;
}

std::vector<std::string> UnitTest::log_lines() const {
  return log_lines_of(read_file("ZIVO_WATCH_EXEC_for_k.log"));
}

void UnitTest::clear_log() const {
  // Removing the file and reopening it starts an empty log under the same name.
  std::filesystem::remove("ZIVO_WATCH_EXEC_for_k.log");
  open_exec_log("ZIVO_WATCH_EXEC_for_k.log");
}

bool UnitTest::logged(const std::string& line) const {
  auto lines = log_lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void UnitTest::write_file(const std::string& path, const std::string& bytes) const {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string UnitTest::read_file(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool UnitTest::exists(const std::string& path) const {
  return std::filesystem::exists(path);
}
