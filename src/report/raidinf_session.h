// Logging in to and out of the management software with raidinf for one array.
#pragma once

#include <string>

#include "util/command_line.h"

// The start of every raidinf command line: the tool in raidinf_folder, in double quotes.
CommandLine raidinf_command(const std::string& raidinf_folder);

// Logs in with retry + 1 attempts, 2 minutes after each failure; failures gets the number of
// failed attempts. 0 when logged in, 1 when every attempt failed. The command line carries the
// password and is never logged.
int raidinf_login(const std::string& raidinf_folder, const std::string& host,
                  const std::string& user, const std::string& serial, const std::string& port,
                  const std::string& password, int retry, int& failures);

// Logs out with retry + 1 attempts, 10 s after each failure; a logout that never succeeds is
// only logged.
void raidinf_logout(const std::string& raidinf_folder, const std::string& host, int retry);
