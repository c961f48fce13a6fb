// The configinfo file of an array's previous collection, read from its archive in rawdata or
// release through 7-Zip's standard output: nothing is unpacked into a folder.
#pragma once

#include <string>

struct PreviousConfiginfo {
  std::string archive;  // "release\RIZAvazuve_<serial>_<time stamp>.zip"
  std::string name;     // the configinfo file's name in it
  std::string text;     // its bytes, kMaxCommandOutput at most
};

// The newest archive of serial stamped before timestamp, in rawdata or in release (the one
// published stays there until the next is), from which 7-Zip reads a configinfo file; the archives
// that fail are named in a WARN and the next older is tried, a few at most. False when there is
// none, and why_none says why.
bool read_previous_configinfo(const std::string& serial, const std::string& timestamp,
                              PreviousConfiginfo& previous, std::string& why_none);
