// The array's serial number, read from the controller.
#pragma once

#include <string>

#include "ssh/ssh_session.h"
#include "util/archive_name.h"

// Runs "raidcom get system" and takes the serial number from its "Serial# : " line; 0 with the
// serial (1 to 8 letters and digits), -1 on failure.
int get_serial_number(SshSession& ssh, CheckedSerial& serial);

// What the output of "raidcom get system" says of the serial number.
enum class SerialAnswer {
  kFound,     // serial is set
  kUnusable,  // the line with "Serial# : " holds no serial of 1 to 8 letters or digits (an ERROR)
  kMissing,   // no line has it
};

SerialAnswer serial_from_output(const std::string& output, std::string& serial);
