// The time limits that the environment may shorten (the tests do so): a local command's, a silent
// controller's, a remote command's, the login's and the TCP handshake's. Only a whole number of
// milliseconds of at least 1000 is taken; anything else leaves the limit as it is.
#pragma once

#include <string>

// The limit that the environment variable name sets, or fallback.
unsigned limit_from_environment(const std::string& name, unsigned fallback);

// Writes a WARN for every limit variable whose value is not taken, once at the start of a pass.
void check_environment_limits();
