// later.exe SECONDS SOURCE TARGET: waits, copies SOURCE to TARGET unless TARGET is there, and
// lingers 20 seconds more: the helper through which a dump batch file finishes its work after
// the batch file itself has ended.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    return 2;
  }
  Sleep(static_cast<DWORD>(std::atoi(argv[1])) * 1000);
  CopyFileA(argv[2], argv[3], TRUE);
  Sleep(20000);
  return 0;
}
