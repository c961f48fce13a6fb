// diskpart.exe for the simulated maintenance PC under Wine, which has none: with "list volume" in
// its script on standard input it lists the drives WINCMD_DRIVE_X names, as wincmd does on Linux,
// so that the disk search walks only the drives of the site.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "wincmd/command_line.h"
#include "wincmd/listing.h"

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  bool list_volume = false;
  for (std::string line; std::getline(std::cin, line);) {
    list_volume = list_volume || ascii_lower(line).find("list volume") != std::string::npos;
  }
  write_line(stdout, "");
  write_line(stdout, "DiskPart version 10.0");
  write_line(stdout, "");
  if (list_volume) {
    write_volume_list(stdout, simulated_drives());
  }
  return 0;
}
