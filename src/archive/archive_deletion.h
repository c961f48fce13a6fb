// The rd and del commands of retention, with the messages they write.
#pragma once

#include <string>

#include "util/command_line.h"

struct ArchiveEntry;

// The commands of one retention call share one output text, to which every command appends
// what it printed.
class ArchiveDeletion {
 public:
  // What a step writes: before it runs, on success, a second success line with the output (or
  // nullptr), and on failure; detail_label (", exec_ret:", ", ret_cmd:" or nothing) ends the
  // detail lines with the runner's result.
  struct Texts {
    const char* announce;
    const char* success;
    const char* success_detail;
    const char* failure;
    const char* detail_label;
  };

  // Runs command, which deletes path. A path that is not there is not deleted: a DEBUG line says
  // so. Success is logged only once path is gone. True when path is gone.
  bool run(const CommandLine& command, const std::string& path, const Texts& texts);

 private:
  std::string output_;
};

// ".\rawdata\RIZAvazuve_<serial>_<timestamp>" or ".\release\..." of an entry, rebuilt from its
// fields.
std::string archive_base_path(const std::string& folder, const ArchiveEntry& entry);

// The rawdata folder and zip of an entry, as mode 0 and the purge delete them: the zip is tried
// whatever became of the folder. True when both are gone.
bool delete_rawdata_generation(ArchiveDeletion& deletion, const ArchiveEntry& entry,
                               const char* folder_label, const char* zip_label);

// A zip that 7-Zip was writing when its pass was interrupted (path: ".\rawdata\NAME.zip.tmp").
// True when it is gone.
bool delete_packing_file(ArchiveDeletion& deletion, const std::string& path);

// The ".end" marker base + ".end" in release.
bool delete_release_marker(ArchiveDeletion& deletion, const std::string& base);

// A generation in release: its ".end" marker first, and its zip only once the marker is gone, so
// that a marker never stands without its zip. True when both are gone.
bool delete_release_generation(ArchiveDeletion& deletion, const std::string& base);
