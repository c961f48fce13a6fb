// Logging in to and out of the management software with raidinf for one array.
#pragma once

#include <string>

#include "report/report_target.h"
#include "util/command_line.h"

// The start of every raidinf command line: the tool in raidinf_folder, in double quotes.
CommandLine raidinf_command(const std::string& raidinf_folder);

// Logs in to target.server with retry + 1 attempts, 2 minutes after each failure; failures gets the
// number of failed attempts. True when logged in. The command line carries the password and is
// never logged.
bool raidinf_login(const ReportTarget& target, int retry, int& failures);

// Logs out with retry + 1 attempts, 10 s after each failure. True when logged out.
bool raidinf_logout(const ReportTarget& target, int retry);
