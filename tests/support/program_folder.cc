/*
 * Runs zivo_watch and wincmd as child processes of the test and captures their standard output,
 * exit status and peak memory. The default constructor copies both binaries into a fresh temporary
 * folder and points WINCMD_MACHINE_ENV at machine.env in it; the other constructor adopts a given
 * folder, which the destructor then leaves in place. run, run_in_a_new_second and run_wincmd each
 * build an argument list for run_command. run_command forks, sets up the child's folder,
 * environment and file-size limit, and collects the pipe's output in the parent.
 */
#include "support/program_folder.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/unit_test.h"

namespace fs = std::filesystem;

ProgramFolder::ProgramFolder() {
  char pattern[] = "/tmp/zivo_program_XXXXXX";
  // mkdtemp fills in the XXXXXX of pattern in place, so root takes a copy before the array goes
  // out of scope.
  root = mkdtemp(pattern);
  fs::copy_file(ZIVO_WATCH_BINARY, path("zivo_watch"));
  fs::copy_file(WINCMD_BINARY, path("wincmd"));
  environment["WINCMD_MACHINE_ENV"] = path("machine.env");
}

ProgramFolder::ProgramFolder(std::string existing_root)
    : root(std::move(existing_root)), owned_(false) {}

ProgramFolder::~ProgramFolder() {
  if (owned_) {
    fs::remove_all(root);
  }
}

ProgramRun ProgramFolder::run(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {path("zivo_watch")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_command(argv);
}

ProgramRun ProgramFolder::run_in_a_new_second() {
  std::time_t now = std::time(nullptr);
  // Polls every 20 ms until the wall-clock second changes, so the run starts in a later second
  // than the call did.
  while (std::time(nullptr) == now) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return run();
}

ProgramRun ProgramFolder::run_wincmd(const std::string& line) {
  return run_command({path("wincmd"), "/c", line});
}

ProgramRun ProgramFolder::run_command(const std::vector<std::string>& argv) {
  int fds[2];
  ProgramRun result;
  if (pipe(fds) != 0) {
    // With no pipe nothing is started, and the result keeps exit_status -1 and empty output.
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // The write end becomes the child's standard output. Both original ends are closed so that the
    // parent's read sees end of file once the child exits.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (chdir((start_folder.empty() ? root : start_folder).c_str()) != 0) {
      // Exit status 126 marks a start folder that cannot be entered, and 127 an execv that failed,
      // so a test can tell both apart from the program's own statuses.
      _exit(126);
    }
    for (const auto& [name, value] : environment) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    if (file_size_limit > 0) {
      // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
      // process.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(file_size_limit),
                             static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      // execv takes non-const char pointers; the strings stay alive in argv until execv replaces
      // the process.
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  for (;;) {
    pollfd ready = {fds[0], POLLIN, 0};
    // While kill_when is set, poll waits only 5 ms so the predicate is checked again regularly.
    // After it fires once it is cleared, and poll then blocks until the pipe closes.
    if (kill_when && kill_when()) {
      kill(pid, SIGKILL);
      kill_when = nullptr;
    }
    if (poll(&ready, 1, kill_when ? 5 : -1) == 0) {
      continue;
    }
    ssize_t count = ::read(fds[0], buffer, sizeof buffer);
    // Zero means every writer has closed the pipe; a negative count is a read error. Both end the
    // collection.
    if (count <= 0) {
      break;
    }
    result.output.append(buffer, static_cast<size_t>(count));
  }
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  // A child ended by a signal, such as the SIGKILL above, reports -1. ru_maxrss from wait4 is in
  // kilobytes on Linux.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peak_resident_kb = usage.ru_maxrss;
  return result;
}

std::string ProgramFolder::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ProgramFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
}

std::vector<std::string> ProgramFolder::log_lines() const {
  return log_lines_of(read("ZIVO_WATCH_EXEC_for_k.log"));
}
