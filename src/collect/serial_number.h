// The array's serial number, read from the controller.
#pragma once

#include <string>

#include "ssh/ssh_session.h"

// Runs "raidcom get system" and takes the serial number from its "Serial# : " line; 0 with the
// serial (1 to 8 letters and digits), -1 on failure.
int get_serial_number(SshSession& ssh, std::string& serial);
