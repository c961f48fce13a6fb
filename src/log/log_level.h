// The log threshold set by the operator in log_config_for_k.ini.
#pragma once

#include <cstdint>

// The level 1 (TRACE) to 5 (ERROR) named in the file; 3 (INFO) on any problem, with a message.
uint8_t read_log_level();
