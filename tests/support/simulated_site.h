// A simulated maintenance PC laid out by sim/build_site.sh in a fresh temporary folder: the
// management software (SVP_HOME), drives C: and D:, and the program folder, with the program
// run in the site's environment.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/program_folder.h"
#include "support/simulated_controller.h"

// How many of the lines hold part.
int count_lines(const std::vector<std::string>& lines, const std::string& part);

// What a shell command prints on its standard output, every byte of it.
std::string output_of(const std::string& command);

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder);

class SimulatedSite {
 public:
  // options: further options of build_site.sh, e.g. "--arrays 3 --status Ready,Stopped,Ready".
  explicit SimulatedSite(const std::string& options = "");
  ~SimulatedSite();
  SimulatedSite(const SimulatedSite&) = delete;
  SimulatedSite& operator=(const SimulatedSite&) = delete;

  std::string path(const std::string& relative) const { return root + "/" + relative; }

  // Starts the controllers of every array (controllers.txt), each with its serial and answers,
  // but those whose addresses are down; options: further options of some of them, by address.
  void start_controllers(const std::set<std::string>& down = {},
                         const std::map<std::string, std::string>& options = {});

  std::string root;
  std::string network;  // the second octet of the controllers' addresses, when a test sets it
  std::unique_ptr<ProgramFolder> program;
  std::vector<std::unique_ptr<SimulatedController>> controllers;
};
