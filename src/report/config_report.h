// The configuration report of an array, made and downloaded through raidinf.
#pragma once

#include "report/report_target.h"

// Has the management software make a configuration report of the target's array and downloads it
// into its work folder; each raidinf step is tried retry + 1 times. 0, or -1 with an ERROR line.
int collect_config_report(const ReportTarget& target, int retry);
