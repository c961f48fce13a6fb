/*
 * Starts zivo_controller_sim as a child process for the life of the object and ends it with
 * SIGTERM on destruction. The data folder is either the caller's or a fresh temporary one that the
 * destructor removes. answer writes the files into it that the simulator answers from.
 */
#include "support/simulated_controller.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

SimulatedController::SimulatedController(const std::string& address, const std::string& options,
                                         const std::string& answers)
    : data_folder(answers), owns_data_folder_(answers.empty()) {
  if (owns_data_folder_) {
    char pattern[] = "/tmp/zivo_controller_XXXXXX";
    data_folder = mkdtemp(pattern);
  }
  std::vector<std::string> arguments = {ZIVO_CONTROLLER_SIM_BINARY, "--address", address, "--data",
                                        data_folder};
  std::istringstream words(options);
  // Options are split at whitespace, so no single option value can contain a space.
  for (std::string word; words >> word;) {
    arguments.push_back(word);
  }
  int fds[2];
  if (pipe(fds) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test, however it ends
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  // Ready when it says it listens; a simulator that cannot bind ends at once.
  pollfd ready = {fds[0], POLLIN, 0};
  char line[128] = {};
  // It waits at most 10 seconds and takes a single read, whose text must begin with "listening". A
  // simulator that exits gives a read of 0 and fails the check. The buffer is zero-filled and read
  // one byte short, so it stays terminated.
  bool listening = poll(&ready, 1, 10000) == 1 && read(fds[0], line, sizeof line - 1) > 0 &&
                   std::string(line).rfind("listening", 0) == 0;
  close(fds[0]);
  if (!listening) {
    throw std::runtime_error("zivo_controller_sim did not start on " + address);
  }
}

SimulatedController::~SimulatedController() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // The child is reaped before its data folder is removed.
    waitpid(pid_, nullptr, 0);
  }
  if (owns_data_folder_) {
    std::filesystem::remove_all(data_folder);
  }
}

void SimulatedController::answer(const std::string& words, const std::string& output) const {
  std::string name = words;
  // Spaces become underscores: answer("ldev -ldev_id 1", ...) writes
  // data_folder/ldev_-ldev_id_1.txt.
  for (char& c : name) {
    if (c == ' ') {
      c = '_';
    }
  }
  std::ofstream(data_folder + "/" + name + ".txt", std::ios::binary) << output;
}
