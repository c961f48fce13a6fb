// zivo_watch: one unattended log-collection pass over the arrays of this maintenance PC.
#include <openssl/crypto.h>

#include "app/run_sequence.h"
#include "platform/platform.h"
#include "util/program_path.h"

int main(int argc, char** argv) {
  // libcrypto reads no configuration file: its folder is one that the build named, and whoever
  // could write a file there could have the pass load a module of theirs.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  restrict_library_loading();
  // Everything is addressed from the program's folder, whatever folder the scheduler started in.
  std::optional<std::string> entered = enter_program_folder();
  return run_sequence(argc - 1, argv + 1, entered);
}
