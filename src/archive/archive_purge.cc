#include "archive/archive.h"
#include "discovery/discovery.h"

void purge_invalid_serial_logs() {
  stage_not_built("purge_invalid_serial_logs");
}
