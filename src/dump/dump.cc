#include "dump/dump.h"

#include "discovery/discovery.h"

bool collect_dump(int, const std::string&, const std::string&, const std::string&) {
  return stage_not_built("collect_dump") == 0;
}
