// wincmd: the stand-in for the Windows command interpreter on POSIX machines. "wincmd /c LINE"
// runs LINE as cmd.exe would, for the subset of commands that zivo_watch sends.
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "wincmd/command_line.h"
#include "wincmd/interpreter.h"
#include "wincmd/programs.h"

namespace {

// What cmd.exe's job object does on Windows when the program that started it is ended: every
// process of the command ends with it. The program starts wincmd as the leader of a process group
// of its own; when its parent goes (a pass killed by the scheduler), the whole group goes. A wincmd
// that leads no group (started from a shell's script) never ends a group that is not its own.
void end_with_the_parent() {
  if (getpgrp() != getpid()) {
    return;
  }
  signal(SIGTERM, [](int) { kill(0, SIGKILL); });
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() == 1) {
    kill(0, SIGKILL);  // the parent went before the request above was made
  }
}

}  // namespace

int main(int argc, char** argv) {
  end_with_the_parent();
  if (argc != 3 || strcasecmp(argv[1], "/c") != 0) {
    return fail_with("usage: wincmd /c COMMAND-LINE");
  }
  return run_line(apply_c_switch_quote_rule(argv[2], names_program), 0, stdin, stdout);
}
