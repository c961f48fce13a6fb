// Remote commands over an open SshSession.
#pragma once

#include <cstddef>
#include <string>

#include "ssh/ssh_pipeline.h"
#include "ssh/ssh_session.h"

// The most of one command's output that ssh2_exec keeps in memory (the outputs the program reads
// itself are short); more counts as a failed read. Long outputs are streamed (ssh_pipeline.h).
constexpr size_t kMaxKeptOutput = 4 * 1024 * 1024;

// Runs command on the controller in a channel of its own; output gets its standard output, byte
// for byte. The remote exit status; 1 when no channel could be opened; 127 when the command could
// not be started, the close failed, a signal ended the command, the output could not be read or
// the command time limit ended it. failure says which of these it was (ExecFailure).
int ssh2_exec(SshSession& ssh, const char* command, std::string& output, ExecFailure& failure);
int ssh2_exec(SshSession& ssh, const char* command, std::string& output);
