// show_args: prints each of its arguments as "[argument]" on a line of its own and ends with the
// number of arguments as its exit status. Built for Linux and for Windows, it shows what a command
// line hands a program on either side.
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  for (int i = 1; i < argc; ++i) {
    std::printf("[%s]\r\n", argv[i]);
  }
  return argc - 1;
}
