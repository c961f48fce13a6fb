#include "wincmd/programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/cp932.h"
#include "platform/posix_process.h"

namespace {

bool has_drive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

bool is_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The folders cmd searches for a bare name: the current folder, then PATH.
std::vector<std::string> search_folders() {
  std::vector<std::string> folders = {"."};
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) {
      end = list.size();
    }
    if (end > start) {
      folders.push_back(list.substr(start, end - start));
    }
    start = end + 1;
  }
  return folders;
}

// The file a command name starts, resolved as cmd does: a path or a name with .exe or .bat is
// taken as it is, a name without extension tries .exe and then .bat. A Windows program that
// does not exist here falls back to the Linux program of the same name (7za.exe: 7za).
// FOLDERS are the folders a bare name is looked for in.
std::string resolve(const std::string& name, const std::vector<std::string>& folders) {
  std::string path = map_path(name);
  bool has_folder = path.find('/') != std::string::npos;
  bool has_extension = ends_with(path, ".exe") || ends_with(path, ".bat");
  std::vector<std::string> candidates;
  if (has_extension) {
    candidates.push_back(path);
  } else {
    candidates = {path + ".exe", path + ".bat"};
  }
  for (const std::string& folder : has_folder ? std::vector<std::string>{""} : folders) {
    for (const std::string& candidate : candidates) {
      std::string full = folder.empty() ? candidate : folder + "/" + candidate;
      if (is_file(full)) {
        return full;
      }
    }
  }
  if (has_extension && !has_folder) {
    std::string stem = path.substr(0, path.size() - 4);
    for (const std::string& folder : folders) {
      if (folder != "." && is_file(folder + "/" + stem)) {
        return folder + "/" + stem;
      }
    }
  }
  return std::string();
}

}  // namespace

std::string map_path(const std::string& path) {
  if (!has_drive(path)) {
    return to_posix_path(path);
  }
  std::string variable = "WINCMD_DRIVE_";
  variable += static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  const char* root = std::getenv(variable.c_str());
  if (root == nullptr) {
    return to_posix_path(path);
  }
  return to_posix_path(std::string(root) + path.substr(2));
}

bool names_program(const std::string& name) {
  return !resolve(name, search_folders()).empty();
}

bool names_program_here(const std::string& name) {
  return name.find_first_of("/\\:") == std::string::npos && !resolve(name, {"."}).empty();
}

int run_program(const Invocation& invocation) {
  std::string program = resolve(invocation.words[0], search_folders());
  if (program.empty()) {
    fail_with("'" + invocation.words[0] +
              "' is not recognized as an internal or external command,\r\n"
              "operable program or batch file.");
    return kNotRecognized;
  }
  // On Linux a backslash in an argument can only be meant as a path separator.
  std::vector<std::string> arguments = {program};
  for (size_t i = 1; i < invocation.words.size(); ++i) {
    arguments.push_back(has_drive(invocation.words[i]) ? map_path(invocation.words[i])
                                                       : to_posix_path(invocation.words[i]));
  }
  std::fflush(nullptr);
  pid_t pid = spawn_process(arguments, {fileno(invocation.in), fileno(invocation.out), -1});
  if (pid < 0) {
    return fail_with("Access is denied.");
  }
  // A program that could not be waited for, or that a signal ended, has failed.
  int status = wait_process(pid);
  return status < 0 ? 1 : status;
}
