/*
 * Produces the text of cmd-style tools: CR LF lines, case-insensitive name matching, folder
 * listings in sorted order, recursive "where /r" matches and a diskpart volume table built from
 * WINCMD_DRIVE_ variables. write_matches relies on sorted_entries and file_name_match, while
 * write_volume_list takes the letters that simulated_drives finds.
 */
#include "wincmd/listing.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/cp932.h"
#include "util/wildcard.h"
#include "wincmd/command_line.h"

namespace fs = std::filesystem;

void write_line(std::FILE* out, const std::string& text) {
  std::fputs(text.c_str(), out);
  std::fputs("\r\n", out);
}

bool file_name_match(const std::string& pattern, const std::string& name) {
  return wildcard_match(ascii_lower(pattern), ascii_lower(name));
}

std::vector<fs::directory_entry> sorted_entries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  // An error opening or advancing the iterator ends the loop silently, keeping the entries read so
  // far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return precedes_in_folder_order(a.path().filename().string(), b.path().filename().string());
  });
  return entries;
}

int write_matches(const fs::path& folder, const std::string& shown, const std::string& pattern,
                  std::FILE* out) {
  int found = 0;
  std::vector<fs::directory_entry> folders;
  std::error_code error;
  for (const fs::directory_entry& entry : sorted_entries(folder)) {
    std::string name = entry.path().filename().string();
    // A link to a folder takes the else branch, so it is matched by name like a file and never
    // descended.
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      folders.push_back(entry);
    } else if (file_name_match(pattern, name)) {
      write_line(out, shown + "\\" + name);
      ++found;
    }
  }
  // Sub-folders come after all of this folder's files; shown "C:\a" and sub-folder "b" give lines
  // like "C:\a\b\x.txt".
  for (const fs::directory_entry& entry : folders) {
    found +=
        write_matches(entry.path(), shown + "\\" + entry.path().filename().string(), pattern, out);
  }
  return found;
}

std::vector<char> simulated_drives() {
  std::vector<char> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Only presence counts, so an empty variable still adds the drive; letters come out in A-Z
    // order.
    if (std::getenv((std::string("WINCMD_DRIVE_") + letter).c_str()) != nullptr) {
      drives.push_back(letter);
    }
  }
  return drives;
}

void write_volume_list(std::FILE* out, const std::vector<char>& drives) {
  write_line(out, "  Volume ###  Ltr  Label        Fs     Type        Size     Status     Info");
  write_line(out,
             "  ----------  ---  -----------  -----  ----------  -------  ---------  --------");
  // Volume numbers start at 0 in drive order: drives {C, D} give Volume 0 C and Volume 1 D.
  int number = 0;
  for (char letter : drives) {
    write_line(out, "  Volume " + std::to_string(number++) + "     " + std::string(1, letter) +
                        "                NTFS   Partition    100 GB  Healthy");
  }
}
