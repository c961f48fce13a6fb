/*
 * Builds a simulated site by running sim/build_site.sh into a fresh temporary folder. It then
 * adopts the site's program folder as a ProgramFolder, which does not remove it, and loads
 * site.env into that program's environment. start_controllers reads controllers.txt and starts one
 * SimulatedController per listed address that is not marked down. The destructor stops the
 * controllers before removing the whole tree. Helpers count matching lines, capture a shell
 * command's output and list a folder's names.
 */
#include "support/simulated_site.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

std::string folder_of(const std::string& file) {
  // "/a/b/zivo_watch" gives "/a/b". A name without '/' makes rfind return npos, and substr then
  // returns the whole string.
  return file.substr(0, file.rfind('/'));
}

}  // namespace

int count_lines(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(part) != std::string::npos;
  }));
}

std::string output_of(const std::string& command) {
  // pclose, as the deleter, closes the stream and waits for the command. If popen fails the
  // pointer is null, the loop never runs and the result is empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char chunk[8192];
  for (size_t got; pipe && (got = fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) {
    output.append(chunk, got);
  }
  return output;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

SimulatedSite::SimulatedSite(const std::string& options) {
  char pattern[] = "/tmp/zivo_site_XXXXXX";
  root = mkdtemp(pattern);
  std::string command = std::string("bash ") + ZIVO_SOURCE_DIR + "/sim/build_site.sh --root " +
                        root + " --program " + folder_of(ZIVO_WATCH_BINARY) + " " + options;
  // A failing script and a shell that cannot run both give a non-zero result.
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("build_site.sh failed: " + command);
  }
  program = std::make_unique<ProgramFolder>(path("program"));
  std::ifstream environment(path("site.env"));
  for (std::string line; std::getline(environment, line);) {
    size_t equals = line.find('=');
    // Each line is split at its first '=', so "A=b=c" sets A to "b=c"; lines without '=' are
    // skipped.
    if (equals != std::string::npos) {
      program->environment[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
}

SimulatedSite::~SimulatedSite() {
  // The simulators are stopped first, before the folders holding their answer files are removed.
  controllers.clear();
  std::filesystem::remove_all(root);
}

void SimulatedSite::start_controllers(const std::set<std::string>& down,
                                      const std::map<std::string, std::string>& options) {
  std::ifstream list(path("controllers.txt"));
  std::string address, serial, answers;
  // Each record is three whitespace-separated words (address, serial, answer folder). Reading
  // stops at the first incomplete record.
  while (list >> address >> serial >> answers) {
    if (down.count(address) != 0) {
      continue;
    }
    auto extra = options.find(address);
    std::string more = extra == options.end() ? "" : " " + extra->second;
    controllers.push_back(
        std::make_unique<SimulatedController>(address, "--serial " + serial + more, answers));
  }
}
