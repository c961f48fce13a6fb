// Readers of the property files that discovery copied into tmp_env and tmp.
#pragma once

#include <string>
#include <vector>

#include "discovery/environment.h"

// The management server's address (an IPv4 or IPv6 address or a host name), the port raidinf
// uses (1 to 65535) and each monitored array's controller addresses; each 0 or -1 with an ERROR.
int get_svp_ip_address(std::string& svp_ip_address);
int get_port_number(std::string& svp_port_number);
// An array without any usable controller address leaves disk_array_list for unusable_folders,
// with its ERROR; -1 only when no array is left.
int get_array_ip_addresses(DiskArrayList& disk_array_list,
                           std::vector<std::string>& unusable_folders);
