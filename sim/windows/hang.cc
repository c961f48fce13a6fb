// hang.exe: a Windows program that never ends, to stand for a hung tool in the Wine pass.
#include <windows.h>

int main() {
  for (;;) {
    Sleep(1000);
  }
}
