// Starting and waiting for a child process on POSIX systems, for the platform's command
// interpreter and for wincmd's programs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts arguments[0] (looked for on PATH unless it holds a slash) with the given arguments, its
// standard input from in_fd and its standard output to out_fd (-1: the caller's own). The
// process id, or -1 with errno set.
pid_t spawn_process(std::vector<std::string> arguments, int in_fd, int out_fd);

// Waits for a child: its exit status; -1 when it did not exit (a signal ended it) or cannot be
// waited for.
int wait_process(pid_t pid);
