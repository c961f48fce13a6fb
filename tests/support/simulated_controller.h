// A simulated array controller (sim/controller) on a loopback address and port 20522, started
// for one test and ended with it.
#pragma once

#include <sys/types.h>

#include <string>

class SimulatedController {
 public:
  // options: further options of zivo_controller_sim, e.g. "--exit-status 3 --crlf";
  // answers: the folder of its answer files (a fresh one, removed at the end, when empty).
  explicit SimulatedController(const std::string& address, const std::string& options = "",
                               const std::string& answers = "");
  ~SimulatedController();
  SimulatedController(const SimulatedController&) = delete;
  SimulatedController& operator=(const SimulatedController&) = delete;

  // The folder whose files answer "raidcom get ..." commands (see sim/controller/raidcom.h).
  std::string data_folder;
  // Writes the answer of "raidcom get <words>".
  void answer(const std::string& words, const std::string& output) const;

 private:
  pid_t pid_ = -1;
  bool owns_data_folder_ = false;
};
