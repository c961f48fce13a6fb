// wincmd: the stand-in for the Windows command interpreter on POSIX machines. "wincmd /c LINE"
// runs LINE as cmd.exe would, for the subset of commands that zivo_watch sends.
#include <strings.h>

#include "wincmd/interpreter.h"

int main(int argc, char** argv) {
  if (argc != 3 || strcasecmp(argv[1], "/c") != 0) {
    return fail_with("usage: wincmd /c COMMAND-LINE");
  }
  return run_line(argv[2], stdin, stdout);
}
