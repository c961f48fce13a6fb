// Starting and waiting for a child process on POSIX systems, for the platform's command
// interpreter and for wincmd's programs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Where a child's standard streams go: a descriptor, or -1 for the caller's own.
struct ChildStreams {
  int in = -1;
  int out = -1;
  int error = -1;
};

// Starts arguments[0] (looked for on PATH unless it holds a slash) with the given arguments and
// streams; with own_group, as the leader of a new process group that its own children join. The
// process id, or -1 with errno set.
pid_t spawn_process(std::vector<std::string> arguments, const ChildStreams& streams,
                    bool own_group = false);

// A file for a child's standard error, deleted once closed: its descriptor, or -1.
int error_file();
// The first kMaxErrorOutput bytes of what a child wrote to an error_file, which is then closed.
std::string take_error_output(int fd);

// True once the child has ended; it is not reaped, wait_process still gives its status.
bool has_exited(pid_t pid);

// Waits for a child: its exit status; -1 when it did not exit (a signal ended it) or cannot be
// waited for.
int wait_process(pid_t pid);
