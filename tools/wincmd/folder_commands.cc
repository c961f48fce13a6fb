#include "wincmd/folder_commands.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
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

// A switch: "/" and one or two letters ("/b", "/ad"); a longer word is a POSIX path.
bool is_any_switch(const std::string& word) {
  return word.size() >= 2 && word.size() <= 3 && word[0] == '/' &&
         std::all_of(word.begin() + 1, word.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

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

// "dir/b [/ad] PATH": the names in the folder, one per line; with /ad the folders only.
int builtin_dir(const Invocation& invocation) {
  std::vector<std::string> paths = operands(invocation);
  bool folders_only = std::any_of(invocation.words.begin(), invocation.words.end(),
                                  [](const std::string& word) { return is_switch(word, "/ad"); });
  fs::path folder = paths.empty() ? "." : map_path(paths[0]);
  int listed = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : sorted_entries(folder)) {
    if (folders_only && !entry.is_directory(error)) {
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
