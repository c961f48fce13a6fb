// zivo_watch: one unattended log-collection pass over the arrays of this maintenance PC.
#include "app/run_sequence.h"
#include "util/program_path.h"

int main(int argc, char** argv) {
  // Everything is addressed from the program's folder, whatever folder the scheduler started in.
  std::optional<std::string> entered = enter_program_folder();
  return run_sequence(argc - 1, argv + 1, entered);
}
