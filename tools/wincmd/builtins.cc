/*
 * Looks up the commands that wincmd carries out itself by their lower-case name: set, setx and
 * echo are defined here, the others come from the folder and text command files. Each built-in
 * takes the parsed Invocation and returns a status, or kErrorlevelUnchanged when ERRORLEVEL is to
 * keep its value. Failures go through fail_with, which writes the message to standard error and
 * returns 1.
 */
#include "wincmd/builtins.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "wincmd/folder_commands.h"
#include "wincmd/text_commands.h"

// The process environment as "NAME=VALUE" strings, walked by builtin_set.
extern char** environ;

namespace {

// "set NAME": every variable whose name begins with NAME, in cmd's sorted order.
int builtin_set(const Invocation& invocation) {
  if (invocation.words.size() != 2) {
    return fail_with("wincmd: only \"set NAME\" is supported");
  }
  const std::string& prefix = invocation.words[1];
  std::vector<std::string> found;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Only the first prefix.size() characters are compared, ignoring case, so "set PATH" also
    // lists PATHEXT=...; the whole entry is printed.
    if (strncasecmp(*entry, prefix.c_str(), prefix.size()) == 0) {
      found.emplace_back(*entry);
    }
  }
  if (found.empty()) {
    return fail_with("Environment variable " + prefix + " not defined");
  }
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  for (const std::string& line : found) {
    write_line(invocation.out, line);
  }
  // The interpreter's run_line counts this as success for && and ||.
  return kErrorlevelUnchanged;
}

// "SETX /M NAME VALUE": the machine-wide environment lives in the file WINCMD_MACHINE_ENV names.
int builtin_setx(const Invocation& invocation) {
  const auto& words = invocation.words;
  if (words.size() != 4 || strcasecmp(words[1].c_str(), "/M") != 0) {
    return fail_with("ERROR: Invalid syntax. wincmd knows \"SETX /M NAME VALUE\" only.");
  }
  const char* file = std::getenv("WINCMD_MACHINE_ENV");
  if (file == nullptr) {
    return fail_with("ERROR: Access to the registry path is denied.");
  }
  // A missing file leaves the map empty; lines without '=' are dropped when the file is written
  // back, and a name given twice keeps its last value.
  std::map<std::string, std::string> machine;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) {
      machine[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  in.close();
  // Names are compared case-sensitively, so "path" and "PATH" become two entries.
  machine[words[2]] = words[3];
  std::ofstream out(file, std::ios::trunc);
  for (const auto& [name, value] : machine) {
    out << name << '=' << value << '\n';
  }
  // A file that could not be opened for writing fails here too.
  if (!out.flush()) {
    return fail_with("ERROR: Access to the registry path is denied.");
  }
  write_line(invocation.out, "");
  write_line(invocation.out, "SUCCESS: Specified value was saved.");
  return 0;
}

int builtin_echo(const Invocation& invocation) {
  write_line(invocation.out, invocation.rest.empty() ? "ECHO is on." : invocation.rest);
  return kErrorlevelUnchanged;
}

}  // namespace

const Builtin* find_builtin(const std::string& name) {
  // Built once; keys are lower-case, so run_command lowers the name before the lookup.
  static const std::map<std::string, Builtin*> builtins = {
      {"set", builtin_set},   {"setx", builtin_setx}, {"echo", builtin_echo},
      {"rd", builtin_rd},     {"dir", builtin_dir},   {"where", builtin_where},
      {"for", builtin_for},   {"find", builtin_find}, {"diskpart", builtin_diskpart},
      {"copy", builtin_copy}, {"del", builtin_del},   {"cd", builtin_cd},
  };
  auto found = builtins.find(name);
  return found == builtins.end() ? nullptr : found->second;
}

bool stands_in_for_program(const std::string& name) {
  return name == "where" || name == "setx" || name == "find" || name == "diskpart";
}
