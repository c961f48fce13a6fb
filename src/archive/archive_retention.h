// Retention: the generations of a serial kept in rawdata and release.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive.h"

// Deletes older generations of serial's archives, keeping the one with the time stamp published
// even when an older one carries a later time stamp (the clock was set back). An archive stamped
// more than a minute after the current local time (left by a clock that was set ahead) is no
// generation: neither counted nor deleted, with a WARN naming it once per pass. In rawdata (mode
// 0), once a new archive was packed, all but the newest log_life_time, the new one included. In
// release (mode 1), after publishing, every other one, and first any ".end" of the serial whose
// zip is missing. True when every surplus generation is gone.
bool delete_surplus_logfile(ArchiveInventory& archives, int32_t log_life_time, ArchiveListMode mode,
                            const std::string& serial,
                            const std::string& published = std::string());
