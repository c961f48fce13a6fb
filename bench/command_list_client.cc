// zivo_bench_client: the program's own path for one controller, alone, for the benchmarks. Logs
// in, runs RM_command.txt of the current folder into configinfo.txt as a collection would, and
// prints its exit code and its peak resident memory (VmHWM) in kB. Its execution log (INFO and
// above) is written to the current folder, as the pass's is.
//
//   zivo_bench_client ADDRESS USER PASSWORD
#include <cstdio>
#include <fstream>
#include <string>

#include "collect/command_list.h"
#include "log/log.h"
#include "ssh/ssh_session.h"

namespace {

long peak_resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zivo_bench_client ADDRESS USER PASSWORD\n");
    return 2;
  }
  open_exec_log(kExecLogName);
  int result = 1;
  {
    SshSession ssh(argv[1], argv[2], argv[3]);
    if (ssh2_connect(ssh) == 0) {
      result = run_command_list(ssh, 0, "configinfo.txt");
      ssh2_disconnect(ssh);
    }
  }
  std::printf("result %d\nvmhwm_kb %ld\n", result, peak_resident_kb());
  return result == 0 ? 0 : 1;
}
