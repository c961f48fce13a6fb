#include "archive/archive.h"
#include "discovery/discovery.h"

void delete_surplus_logfile(int32_t, const std::string&) {
  stage_not_built("delete_surplus_logfile");
}

void purge_invalid_serial_logs() {
  stage_not_built("purge_invalid_serial_logs");
}
