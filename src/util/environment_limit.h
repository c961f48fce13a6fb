// The limits that the environment may change (the tests do so): the time limits of a local
// command, a silent controller, a remote command, the login and the TCP handshake, in whole
// milliseconds of at least 1000, and an SSH session's memory, in whole MiB of at least 8; any
// other value leaves the limit as it is.
#pragma once

#include <string>

// The limit that the environment variable name sets, or fallback.
unsigned limit_from_environment(const std::string& name, unsigned fallback);

// Writes a WARN for every limit variable whose value is not taken, once at the start of a pass.
void check_environment_limits();
