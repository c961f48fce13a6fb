// The controller dump of an array, taken with the management software's batch file.
#pragma once

#include "collect/attempt_context.h"

// Runs the array's dump batch file into a dump folder inside the attempt's work folder, with
// kRemoteRetries; true when the dump file arrived.
bool collect_dump(const AttemptContext& attempt);
