// wincmd: the stand-in for the Windows command interpreter on POSIX machines. "wincmd /c LINE"
// runs LINE as cmd.exe would, for the subset of commands that zivo_watch sends.
#include <strings.h>

#include "wincmd/command_line.h"
#include "wincmd/interpreter.h"
#include "wincmd/programs.h"

int main(int argc, char** argv) {
  if (argc != 3 || strcasecmp(argv[1], "/c") != 0) {
    return fail_with("usage: wincmd /c COMMAND-LINE");
  }
  return run_line(apply_c_switch_quote_rule(argv[2], names_program), 0, stdin, stdout);
}
