// Remote commands over an open SshSession.
#pragma once

#include <cstddef>
#include <string>

#include "ssh/ssh_session.h"

// The most of one command's output that is kept; more counts as a failed read.
constexpr size_t kMaxRemoteOutput = 256 * 1024 * 1024;

// Runs command on the controller in a channel of its own; output gets its standard output, byte
// for byte. The remote exit status; 1 when no channel could be opened; 127 when the close failed,
// a signal ended the command or the output could not be read.
int ssh2_exec(SshSession& ssh, const char* command, std::string& output);
