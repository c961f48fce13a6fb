// SETX.exe for the simulated maintenance PC under Wine, whose own SETX records nothing:
// "SETX /M NAME VALUE" writes the machine-wide variable where Windows keeps it, in the registry.
#include <windows.h>

#include <cstdio>
#include <string>

#include "wincmd/command_line.h"

int main(int argc, char** argv) {
  if (argc != 4 || ascii_lower(argv[1]) != "/m") {
    std::fprintf(stderr, "ERROR: this stand-in knows \"SETX /M NAME VALUE\" only.\n");
    return 1;
  }
  HKEY key;
  const char* path = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    std::fprintf(stderr, "ERROR: Access to the registry path is denied.\n");
    return 1;
  }
  std::string value = argv[3];
  LONG result =
      RegSetValueExA(key, argv[2], 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    std::fprintf(stderr, "ERROR: Access to the registry path is denied.\n");
    return 1;
  }
  std::printf("\nSUCCESS: Specified value was saved.\n");
  return 0;
}
