// A program folder as an operator installs it: copies of zivo_watch and wincmd in a fresh
// temporary folder, started from that folder as the scheduler starts it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct ProgramRun {
  int exit_status = -1;
  std::string output;         // standard output
  long peak_resident_kb = 0;  // the most memory it held (the largest of it and what it waited for)
};

class ProgramFolder {
 public:
  // A fresh folder holding copies of the program and wincmd, removed again at the end.
  ProgramFolder();
  // A program folder laid out by someone else (a simulated site), left as it is at the end.
  explicit ProgramFolder(std::string existing_root);
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  // Runs zivo_watch with these arguments; the machine-wide environment file of wincmd lies in
  // the folder as "machine.env".
  ProgramRun run(const std::vector<std::string>& arguments = {});
  // The same, started in a second of its own: a pass names its folders by the second.
  ProgramRun run_in_a_new_second();
  // Runs "wincmd /c line" from the folder.
  ProgramRun run_wincmd(const std::string& line);

  std::string path(const std::string& name) const { return root + "/" + name; }
  std::string read(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;

  // The log's lines (split at CR LF) with their time stamps taken off.
  std::vector<std::string> log_lines() const;

  std::string root;
  std::map<std::string, std::string> environment;  // set for the program, on top of the test's
  // Set: the folder the program is started in (a scheduled task without "Start in"); else root.
  std::string start_folder;
  // Non-zero: no file the program writes may grow beyond this many bytes (a full disk); a write
  // beyond it fails instead of ending the program.
  long file_size_limit = 0;
  // Set: polled while the program runs, which is killed (SIGKILL) once it answers true.
  std::function<bool()> kill_when;

 private:
  bool owned_ = true;
  ProgramRun run_command(const std::vector<std::string>& argv);
};
