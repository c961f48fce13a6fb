#include "wincmd/folder_commands.h"

#include <strings.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "wincmd/command_line.h"
#include "wincmd/listing.h"
#include "wincmd/programs.h"

namespace fs = std::filesystem;

namespace {

bool is_switch(const std::string& word, const char* name) {
  return strcasecmp(word.c_str(), name) == 0;
}

// dir's attribute switch: "/a", then attribute letters, each one perhaps negated by '-', after
// an optional ':' ("/ad", "/a:d-h-s").
bool is_attribute_switch(const std::string& word) {
  if (word.size() < 2 || word[0] != '/' ||
      std::tolower(static_cast<unsigned char>(word[1])) != 'a') {
    return false;
  }
  size_t letters = word.size() > 2 && word[2] == ':' ? 3 : 2;
  return word.find_first_not_of("dhsDHS-", letters) == std::string::npos;
}

// A switch: "/" and one or two letters ("/b", "/q"), or dir's attribute switch; a longer word is
// a POSIX path.
bool is_any_switch(const std::string& word) {
  return (word.size() >= 2 && word.size() <= 3 && word[0] == '/' &&
          std::all_of(word.begin() + 1, word.end(),
                      [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) ||
         is_attribute_switch(word);
}

// The DOS attribute bits of a file as Wine keeps them on Linux: the extended attribute
// user.DOSATTRIB ("0x2" for hidden), and a name starting with '.' hidden, as Wine shows it.
constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kSystem = 0x4;

uint32_t dos_attributes(const fs::path& path) {
  uint32_t attributes = 0;
  char value[32] = {};
  if (getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1) > 0) {
    attributes = static_cast<uint32_t>(std::strtoul(value, nullptr, 16));
  }
  if (path.filename().string().rfind('.', 0) == 0) {
    attributes |= kHidden;
  }
  return attributes;
}

// What dir's attribute switches ask of an entry: each of folder (d), hidden (h) and system (s)
// required, refused or left open. Without a switch, hidden and system entries are
// left out, as cmd does.
class AttributeFilter {
 public:
  explicit AttributeFilter(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
      if (!is_attribute_switch(word)) {
        continue;
      }
      given_ = true;
      bool negated = false;
      for (size_t i = 2; i < word.size(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        if (c == '-') {
          negated = true;
        } else if (c != ':') {
          wanted_[index_of(c)] = negated ? kRefused : kRequired;
          negated = false;
        }
      }
    }
  }

  bool admits(const fs::directory_entry& entry) const {
    std::error_code error;
    uint32_t attributes = dos_attributes(entry.path());
    bool has[3] = {entry.is_directory(error), (attributes & kHidden) != 0,
                   (attributes & kSystem) != 0};
    if (!given_) {
      return !has[1] && !has[2];
    }
    for (int i = 0; i < 3; ++i) {
      if ((wanted_[i] == kRequired && !has[i]) || (wanted_[i] == kRefused && has[i])) {
        return false;
      }
    }
    return true;
  }

 private:
  enum Want { kOpen, kRequired, kRefused };
  static int index_of(char letter) { return letter == 'd' ? 0 : letter == 'h' ? 1 : 2; }

  bool given_ = false;
  Want wanted_[3] = {kOpen, kOpen, kOpen};
};

// The words that are not switches.
std::vector<std::string> operands(const Invocation& invocation) {
  std::vector<std::string> result;
  for (size_t i = 1; i < invocation.words.size(); ++i) {
    if (!is_any_switch(invocation.words[i])) {
      result.push_back(invocation.words[i]);
    }
  }
  return result;
}

// cmd's question before a copy overwrites a file; true for an answer of Yes or All.
bool confirm_overwrite(const Invocation& invocation, const std::string& shown) {
  std::fputs(("Overwrite " + shown + "? (Yes/No/All): ").c_str(), invocation.out);
  std::fflush(invocation.out);
  int answer = std::fgetc(invocation.in);
  while (answer == ' ') {
    answer = std::fgetc(invocation.in);
  }
  write_line(invocation.out, "");
  return answer == 'y' || answer == 'Y' || answer == 'a' || answer == 'A';
}

}  // namespace

// "dir/b [/a[:]LETTERS] PATH": the names in the folder, one per line, those the attribute switch
// admits (without one: all but hidden and system entries).
int builtin_dir(const Invocation& invocation) {
  std::vector<std::string> paths = operands(invocation);
  AttributeFilter filter(invocation.words);
  fs::path folder = paths.empty() ? "." : map_path(paths[0]);
  int listed = 0;
  for (const fs::directory_entry& entry : sorted_entries(folder)) {
    if (!filter.admits(entry)) {
      continue;
    }
    write_line(invocation.out, entry.path().filename());
    ++listed;
  }
  if (listed == 0) {
    write_line(stderr, "File Not Found");
    return 1;
  }
  return 0;
}

// "rd /s /q PATH": removes a folder with everything in it.
int builtin_rd(const Invocation& invocation) {
  std::vector<std::string> paths = operands(invocation);
  if (paths.empty()) {
    return fail_with("The syntax of the command is incorrect.");
  }
  int status = kErrorlevelUnchanged;
  for (const std::string& path : paths) {
    std::error_code error;
    fs::path folder = map_path(path);
    if (!fs::is_directory(folder, error)) {
      write_line(stderr, "The system cannot find the file specified.");
      status = 2;
      continue;
    }
    fs::remove_all(folder, error);
    if (error) {
      write_line(stderr, "Access is denied.");
      status = 5;
    }
  }
  return status;
}

// "where /r DIR PATTERN": every match below DIR as a full path. A path given with a drive letter
// is shown with it; others are shown with backslashes, as the system feeds them back into its
// own file operations.
int builtin_where(const Invocation& invocation) {
  std::vector<std::string> paths = operands(invocation);
  bool recursive = std::any_of(invocation.words.begin(), invocation.words.end(),
                               [](const std::string& word) { return is_switch(word, "/r"); });
  if (!recursive || paths.size() != 2) {
    return fail_with("ERROR: wincmd knows \"where /r DIR PATTERN\" only.");
  }
  std::string shown = paths[0];
  std::replace(shown.begin(), shown.end(), '/', '\\');
  while (!shown.empty() && shown.back() == '\\') {
    shown.pop_back();
  }
  fs::path folder = map_path(paths[0]);
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    return fail_with("ERROR: The system cannot find the path specified.");
  }
  if (write_matches(folder, shown, paths[1], invocation.out) == 0) {
    return fail_with("INFO: Could not find files for the given pattern(s).");
  }
  return 0;
}

// "copy [/Y] SOURCE DESTINATION": one file, into a folder when the destination is one. As cmd
// run from a console, it asks before it overwrites a file unless /Y is given, and reads the
// answer from standard input.
int builtin_copy(const Invocation& invocation) {
  std::vector<std::string> paths = operands(invocation);
  if (paths.size() != 2) {
    return fail_with("The syntax of the command is incorrect.");
  }
  bool overwrite = std::any_of(invocation.words.begin(), invocation.words.end(),
                               [](const std::string& word) { return is_switch(word, "/y"); });
  fs::path source = map_path(paths[0]);
  fs::path destination = map_path(paths[1]);
  std::string shown = paths[1];
  std::error_code error;
  if (fs::is_directory(destination, error)) {
    destination /= source.filename();
    shown += (shown.back() == '\\' ? "" : "\\") + source.filename().string();
  }
  if (!fs::is_regular_file(source, error)) {
    write_line(stderr, "The system cannot find the file specified.");
    write_line(invocation.out, "        0 file(s) copied.");
    return 1;
  }
  if (!overwrite && fs::exists(destination, error) && !confirm_overwrite(invocation, shown)) {
    write_line(invocation.out, "        0 file(s) copied.");
    return 0;
  }
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
  if (error) {
    write_line(stderr, "Access is denied.");
    write_line(invocation.out, "        0 file(s) copied.");
    return 1;
  }
  write_line(invocation.out, "        1 file(s) copied.");
  return 0;
}

// "del PATH": removes files. As cmd's del, a file that is not there is reported and the exit
// status stays 0.
int builtin_del(const Invocation& invocation) {
  std::vector<std::string> paths = operands(invocation);
  if (paths.empty()) {
    return fail_with("The syntax of the command is incorrect.");
  }
  for (const std::string& path : paths) {
    std::error_code error;
    fs::path file = map_path(path);
    if (!fs::is_regular_file(file, error)) {
      write_line(stderr, "Could Not Find " + path);
      continue;
    }
    fs::remove(file, error);
    if (error) {
      write_line(stderr, "Access is denied.");
    }
  }
  return 0;
}

// "cd /d PATH": the later commands of the line run in PATH.
int builtin_cd(const Invocation& invocation) {
  std::vector<std::string> paths = operands(invocation);
  if (paths.size() != 1) {
    return fail_with("The syntax of the command is incorrect.");
  }
  std::error_code error;
  fs::current_path(map_path(paths[0]), error);
  if (error) {
    return fail_with("The system cannot find the path specified.");
  }
  return kErrorlevelUnchanged;
}
