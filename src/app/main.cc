// zivo_watch: one unattended log-collection pass over the arrays of this maintenance PC.
#include "app/run_sequence.h"

int main(int argc, char** argv) {
  return run_sequence(argc - 1, argv + 1);
}
