// The array's serial number, read from the controller.
#pragma once

#include <string>

#include "ssh/ssh_session.h"

// Runs "raidcom get system" and takes the serial number from its "Serial# : " line; 0 with the
// serial (1 to 8 letters and digits), -1 on failure.
int get_serial_number(SshSession& ssh, std::string& serial);

// The serial number in the output of "raidcom get system": 0 with serial set; -1 (an ERROR) when
// the line with "Serial# : " holds no serial of 1 to 8 letters or digits; 1 when no line has it.
int serial_from_output(const std::string& output, std::string& serial);
