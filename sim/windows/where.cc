// where.exe for the simulated maintenance PC under Wine, whose own "where" finds nothing:
// "where /r DIR PATTERN" prints every match below DIR, as wincmd's where does on Linux.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "wincmd/command_line.h"
#include "wincmd/listing.h"

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 4 || ascii_lower(argv[1]) != "/r") {
    std::fprintf(stderr, "ERROR: this stand-in knows \"where /r DIR PATTERN\" only.\n");
    return 2;
  }
  std::string shown = argv[2];
  while (!shown.empty() && shown.back() == '\\') {
    shown.pop_back();
  }
  std::error_code error;
  if (!std::filesystem::is_directory(argv[2], error)) {
    std::fprintf(stderr, "ERROR: The system cannot find the path specified.\n");
    return 1;
  }
  if (write_matches(argv[2], shown, argv[3], stdout) == 0) {
    std::fprintf(stderr, "INFO: Could not find files for the given pattern(s).\n");
    return 1;
  }
  return 0;
}
