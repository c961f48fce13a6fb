// Calls the Windows platform services one by one and prints what each gave, so that the smoke
// test under Wine can see them work: the command interpreter through _popen/_pclose and system,
// folder enumeration, the program's own path, and the SSH library linked into the program; with
// a controller address, also a login and a remote command over Winsock.
#include <libssh2.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ssh/ssh_exec.h"
#include "util/exec_command.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: win32_seam_check FOLDER [CONTROLLER-ADDRESS]\n");
    return 2;
  }
  Platform& machine = native_platform();

  std::string output;
  CommandResult result = exec_command(CommandLine("echo seam& exit /b 3"), output);
  output.erase(std::remove(output.begin(), output.end(), '\n'), output.end());
  std::printf("popen:%d:%s:%d\n", result.started, output.c_str(), result.exit_status);

  std::string error_output;
  int status = -1;
  machine.run_system("echo oops 1>&2& exit /b 4", 60000, error_output, status);
  error_output.erase(std::remove(error_output.begin(), error_output.end(), '\r'),
                     error_output.end());
  error_output.erase(std::remove(error_output.begin(), error_output.end(), '\n'),
                     error_output.end());
  std::printf("system:%d:%s\n", status, error_output.c_str());
  // A command that never ends is ended at its limit, with what it started.
  machine.run_system("ping -n 30 127.0.0.1 > nul", 1000, error_output, status);
  std::printf("limit:%d\n", status);

  std::vector<std::string> found;
  int error = machine.find_files(std::string(argv[1]) + "/*.zip", [&](const FolderEntry& entry) {
    found.push_back("find:" + std::to_string(entry.attrib & kFolderAttribute) + ":" + entry.name);
    return true;
  });
  std::sort(found.begin(), found.end());
  for (const std::string& line : found) {
    std::printf("%s\n", line.c_str());
  }
  std::printf("find-result:%d\n", error);
  std::printf("find-missing:%d\n", machine.find_files(std::string(argv[1]) + "/*.none",
                                                      [](const FolderEntry&) { return true; }));

  std::string module_path;
  bool known = machine.module_file_name(module_path) == 0;
  std::printf("module:%d:%s\n", known, module_path.c_str());

  std::printf("libssh2:%s\n", libssh2_version(0));

  if (argc == 3) {
    SshSession ssh(argv[2], "maintenance", "ctrl-upkeepstaff");
    int connected = ssh2_connect(ssh);
    int status = connected == 0 ? ssh2_exec(ssh, "raidcom get system", output) : -1;
    if (connected == 0) {
      ssh2_disconnect(ssh);
    }
    bool serial = output.find("Serial# : 412345") != std::string::npos;
    std::printf("ssh:%d:%d:%d\n", connected, status, serial);
  }
  return 0;
}
