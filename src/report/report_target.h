// What raidinf works on for one array: the tool, the management server and its account, the
// array, and the folder its report goes to.
#pragma once

#include <string>

#include "util/archive_name.h"

struct ReportTarget {
  std::string raidinf_folder;  // where raidinf.exe lies
  std::string server;          // the management server's address
  std::string port;            // the port raidinf uses
  std::string user;
  std::string password;
  CheckedSerial serial;     // the array's serial number
  std::string work_folder;  // where the report is downloaded to
};
