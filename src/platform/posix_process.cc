/*
 * Starts child processes with posix_spawnp, optionally redirecting their standard streams and
 * making them lead a new process group, and handles their error files and exit. spawn_process
 * builds argv over its own copy of the arguments, and prepare_start records the dup2 actions and
 * group attributes. Each spawn object that was initialised is destroyed before spawn_process
 * returns. error_file gives a descriptor for a child's standard error, and take_error_output reads
 * it and closes it. has_exited polls without reaping, so wait_process can still collect the status
 * afterwards.
 */
#include "platform/posix_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/platform.h"

extern char** environ;

namespace {

// The standard streams and the process group of a child, each step checked: the first error, or 0.
int prepare_start(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes,
                  const ChildStreams& streams, bool own_group) {
  int error = 0;
  for (auto [from, to] : {std::pair<int, int>{streams.in, STDIN_FILENO},
                          {streams.out, STDOUT_FILENO},
                          {streams.error, STDERR_FILENO}}) {
    // A stream left at -1, or already on its target descriptor, needs no action; once one step
    // fails, every later step is skipped.
    if (error == 0 && from >= 0 && from != to) {
      error = posix_spawn_file_actions_adddup2(&actions, from, to);
    }
  }
  if (error == 0 && own_group) {
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  if (error == 0 && own_group) {
    // A process group of 0 makes the child's own pid the group id.
    error = posix_spawnattr_setpgroup(&attributes, 0);
  }
  return error;
}

}  // namespace

pid_t spawn_process(std::vector<std::string> arguments, const ChildStreams& streams,
                    bool own_group) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    // argv points into the by-value copy, which lives until posix_spawnp has returned.
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  int error = posix_spawn_file_actions_init(&actions);
  if (error == 0) {
    posix_spawnattr_t attributes;
    error = posix_spawnattr_init(&attributes);
    if (error == 0) {
      error = prepare_start(actions, attributes, streams, own_group);
      if (error == 0) {
        error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
      }
      posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  if (error != 0) {
    // The posix_spawn calls return their error instead of setting errno, so it is moved there for
    // the caller.
    errno = error;
    return -1;
  }
  return pid;
}

int error_file() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    return -1;
  }
  // The duplicate outlives the fclose of the stream, and close-on-exec keeps it from children
  // except through their dup2.
  int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
  std::fclose(file);
  return fd;
}

std::string take_error_output(int fd) {
  std::string text;
  if (fd < 0) {
    return text;
  }
  text.resize(kMaxErrorOutput);
  // pread reads from offset 0 whatever the file position the child left; a failed read (-1) or an
  // empty file gives an empty string.
  ssize_t length = pread(fd, text.data(), text.size(), 0);
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  close(fd);
  return text;
}

bool has_exited(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the child waitable. With WNOHANG and no ended child, waitid returns 0 with
  // si_pid still 0 from the zeroed info, hence the pid check.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

int wait_process(pid_t pid) {
  int status = 0;
  // A wait cut short by a signal is retried.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
