#include "wincmd/text_commands.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "wincmd/command_line.h"
#include "wincmd/listing.h"

namespace {

std::vector<std::string> read_lines(std::FILE* in) {
  std::vector<std::string> lines;
  std::string line;
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> tokens_of(const std::string& line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
      ++i;
    }
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      ++i;
    }
    if (i > start) {
      tokens.push_back(line.substr(start, i - start));
    }
  }
  return tokens;
}

// The prompt cmd shows before a command it echoes: the current folder.
std::string prompt() {
  char folder[PATH_MAX];
  std::string path = getcwd(folder, sizeof folder) != nullptr ? folder : "";
  std::replace(path.begin(), path.end(), '/', '\\');
  return path + ">";
}

}  // namespace

// for /F "tokens=A-B" %X in ('COMMAND') do (BODY): runs BODY once per line of COMMAND's output
// that has token A, with %X, %X+1, ... set to tokens A to B. Each BODY is echoed as cmd does.
int builtin_for(const Invocation& invocation) {
  static const std::regex form(
      R"(^/F\s+"tokens=(\d+)(?:-(\d+))?"\s+%([A-Za-z])\s+in\s+\('(.*)'\)\s+do\s+(.*)$)",
      std::regex::icase);
  std::smatch parts;
  if (!std::regex_match(invocation.rest, parts, form)) {
    return fail_with("wincmd: only for /F \"tokens=A-B\" %X in ('COMMAND') do (BODY) is known");
  }
  size_t first = std::stoul(parts[1]);
  size_t last = parts[2].matched ? std::stoul(parts[2]) : first;
  char variable = parts[3].str()[0];
  std::string body = trim(parts[5]);

  std::FILE* output = std::tmpfile();
  if (output == nullptr || first == 0 || last < first) {
    return fail_with("The syntax of the command is incorrect.");
  }
  run_line(parts[4], 0, invocation.in, output);
  std::rewind(output);
  std::vector<std::string> lines = read_lines(output);
  std::fclose(output);

  int status = kErrorlevelUnchanged;
  for (const std::string& line : lines) {
    std::vector<std::string> tokens = tokens_of(line);
    if (tokens.size() < first || line.rfind(';', 0) == 0) {
      continue;
    }
    std::string command = body;
    for (size_t t = first; t <= last; ++t) {
      std::string value = t <= tokens.size() ? tokens[t - 1] : "";
      std::string name = std::string("%") + static_cast<char>(variable + (t - first));
      for (size_t at = command.find(name); at != std::string::npos;
           at = command.find(name, at + value.size())) {
        command.replace(at, name.size(), value);
      }
    }
    write_line(invocation.out, "");
    write_line(invocation.out, prompt() + command);
    std::fflush(invocation.out);
    status = run_line(command, status == kErrorlevelUnchanged ? 0 : status, invocation.in,
                      invocation.out);
  }
  return status;
}

// find "TEXT": the lines of standard input that hold TEXT.
int builtin_find(const Invocation& invocation) {
  if (invocation.words.size() != 2) {
    return fail_with("FIND: Parameter format not correct");
  }
  int found = 0;
  for (const std::string& line : read_lines(invocation.in)) {
    if (line.find(invocation.words[1]) != std::string::npos) {
      write_line(invocation.out, line);
      ++found;
    }
  }
  return found > 0 ? 0 : 1;
}

// diskpart with a script on standard input; "list volume" shows every mapped drive (the
// variables WINCMD_DRIVE_X) as an NTFS volume whose third word is its letter.
int builtin_diskpart(const Invocation& invocation) {
  bool list_volume = false;
  for (const std::string& line : read_lines(invocation.in)) {
    list_volume = list_volume || ascii_lower(line).find("list volume") != std::string::npos;
  }
  write_line(invocation.out, "");
  write_line(invocation.out, "DiskPart version 10.0");
  write_line(invocation.out, "");
  if (!list_volume) {
    return 0;
  }
  write_volume_list(invocation.out, simulated_drives());
  return 0;
}
