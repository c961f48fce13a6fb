// popen_probe.exe TABLE ROOT: runs every line of TABLE through the runtime library's _popen, as
// zivo_watch's command pipes do, from the folder ROOT\N (N: the line's number among the table's
// command lines), and writes what cmd.exe printed to ROOT\N.out and its exit status to
// ROOT\N.status. Lines that are empty or start with "#" are not command lines.
#include <direct.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool run(const std::string& line, const std::string& folder) {
  if (_chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "popen_probe: no folder %s\n", folder.c_str());
    return false;
  }
  std::FILE* pipe = _popen(line.c_str(), "rb");
  std::string output;
  int status = -1;
  if (pipe != nullptr) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      output.append(buffer, got);
    }
    status = _pclose(pipe);
  }
  std::ofstream(folder + ".out", std::ios::binary) << output;
  std::ofstream(folder + ".status", std::ios::binary) << status << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: popen_probe.exe TABLE ROOT\n");
    return 2;
  }
  std::ifstream table(argv[1], std::ios::binary);
  int number = 0;
  for (std::string line; std::getline(table, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    if (!run(line, std::string(argv[2]) + "\\" + std::to_string(++number))) {
      return 1;
    }
  }
  return 0;
}
