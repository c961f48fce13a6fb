#include "report/config_report.h"

#include "discovery/discovery.h"

int collect_config_report(const std::string&, const std::string&, const std::string&,
                          const std::string&, const std::string&, const std::string&, int) {
  return stage_not_built("collect_config_report");
}
