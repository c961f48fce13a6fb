/*
 * Finds the configinfo file of an array's previous collection. earlier_archives lists the serial's
 * zip archives in rawdata and release that are stamped before the current timestamp, newest first.
 * read_previous_configinfo tries up to kArchivesTried of them in that order. For each one,
 * read_from lists the archive with 7-Zip, picks the entry whose name fits the serial's configinfo
 * pattern, and reads that entry through 7-Zip's standard output. A failure at any step is a WARN,
 * and the next older archive is tried.
 */
#include "changes/previous_configinfo.h"

#include <algorithm>
#include <set>
#include <vector>

#include "archive/archive_list.h"
#include "log/log.h"
#include "platform/cp932.h"
#include "util/archive_name.h"
#include "util/command_line.h"
#include "util/exec_command.h"
#include "util/text_lines.h"

namespace {

// Archives tried before the step gives up: each costs two runs of 7-Zip.
constexpr size_t kArchivesTried = 4;

constexpr std::string_view kConfiginfoSuffix = "_configinfo.txt";

struct Candidate {
  std::string timestamp;
  std::string path;
};

// The earlier archives of serial in rawdata and release, newest first, rawdata's before release's
// copy of one collection.
std::vector<Candidate> earlier_archives(const std::string& serial, const std::string& timestamp) {
  std::vector<Candidate> candidates;
  std::set<std::string> noted;
  for (const char* folder : {"rawdata", "release"}) {
    find_files_bounded(folder, "*.zip", noted, [&](const FolderEntry& entry) {
      std::optional<ArchiveName> name = parse_archive_name(entry.name, kZipSuffix);
      // Entries with the folder attribute are skipped, serials match regardless of case, and the
      // timestamps are compared as strings.
      if (name && (entry.attrib & kFolderAttribute) == 0 &&
          ascii_lower(name->serial) == ascii_lower(serial) && name->timestamp < timestamp) {
        candidates.push_back({name->timestamp, std::string(folder) + "\\" + entry.name});
      }
    });
  }
  // The sort is stable and rawdata was searched first, so when both folders hold the same
  // timestamp, rawdata's copy stays ahead of release's.
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const Candidate& a, const Candidate& b) { return a.timestamp > b.timestamp; });
  return candidates;
}

// A configinfo file's name as a collection of serial gives it: serial, "_", 14 digits,
// "_configinfo.txt"; nothing else goes into the command line.
bool is_configinfo_name(const std::string& name, const std::string& serial) {
  // stamp is the index where the digits begin: serial "12345" puts them at index 6, and the suffix
  // at 6 + kTimestampLength.
  size_t stamp = serial.size() + 1;
  if (name.size() != stamp + kTimestampLength + kConfiginfoSuffix.size() ||
      ascii_lower(name.substr(0, serial.size())) != ascii_lower(serial) ||
      name[serial.size()] != '_' ||
      name.compare(stamp + kTimestampLength, std::string::npos, kConfiginfoSuffix) != 0) {
    return false;
  }
  // The length, prefix, separator and suffix are already checked; only the stamp's characters
  // remain, and each must be an ASCII digit.
  return std::all_of(name.begin() + static_cast<long>(stamp),
                     name.begin() + static_cast<long>(stamp + kTimestampLength),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The configinfo file among the archive's entries ("Path = ..." of 7-Zip's technical listing,
// after its "----------" line), or "".
std::string configinfo_in(const std::string& listing, const std::string& serial) {
  std::string found;
  bool entries = false;
  for (std::string line : split_lines(listing)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // Path lines before the "----------" line are not archive entries, so they are never matched.
    entries = entries || line == "----------";
    if (entries && line.rfind("Path = ", 0) == 0 && is_configinfo_name(line.substr(7), serial)) {
      // A later match replaces an earlier one, so the last fitting entry in the listing is the one
      // returned.
      found = line.substr(7);
    }
  }
  return found;
}

// Runs 7-Zip on the archive; a failure is a WARN naming the archive.
bool run_7zip(const CommandLine& command, const std::string& archive, const char* what,
              std::string& output) {
  CommandResult result = exec_command(command, output, true, WARN);
  if (!result.succeeded()) {
    log_openv(WARN, std::string("前回の収集の") + what + "に失敗した。(" + archive + ")" +
                        exec_result_text(result));
    return false;
  }
  return true;
}

bool read_from(const std::string& archive, const std::string& serial,
               PreviousConfiginfo& previous) {
  std::string listing;
  if (!run_7zip(CommandLine("7za.exe l -slt ").argument(archive), archive, "アーカイブの一覧",
                listing)) {
    return false;
  }
  std::string name = configinfo_in(listing, serial);
  if (name.empty()) {
    log_openv(WARN, "前回の収集のアーカイブにconfiginfoファイルがない。(" + archive + ")");
    return false;
  }
  std::string text;
  // "e -so" writes the entry's bytes to standard output, and the entry's name is passed as its own
  // argument after the archive.
  if (!run_7zip(CommandLine("7za.exe e -so ").argument(archive).text(" ").argument(name), archive,
                "configinfoファイルの読み込み", text)) {
    return false;
  }
  // previous is assigned only after both 7-Zip runs succeed, so an archive that fails leaves it
  // unchanged.
  previous = {archive, name, std::move(text)};
  return true;
}

}  // namespace

bool read_previous_configinfo(const std::string& serial, const std::string& timestamp,
                              PreviousConfiginfo& previous, std::string& why_none) {
  std::vector<Candidate> candidates = earlier_archives(serial, timestamp);
  if (candidates.empty()) {
    why_none = "rawdataにもreleaseにも、この装置の前回の収集のアーカイブがない。";
    return false;
  }
  // With six candidates and kArchivesTried at 4, indexes 0 to 3 are tried. The message then counts
  // 4 and names candidates.front(), the newest.
  size_t tried = std::min(candidates.size(), kArchivesTried);
  for (size_t i = 0; i < tried; ++i) {
    // read_from has already logged each failure, so the loop just moves on to the next older
    // archive.
    if (read_from(candidates[i].path, serial, previous)) {
      return true;
    }
  }
  why_none = text("この装置の前回の収集のアーカイブ", tried,
                  "個からconfiginfoファイルを読めなかった。(最新:", candidates.front().path, ")");
  return false;
}
