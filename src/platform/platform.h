// The narrow seam between the system's logic and the operating system. Everything the logic needs
// from the machine (command interpreter, folders, clock, pauses, environment, file streams) goes
// through one Platform object (file streams: text_file.h), so that unit tests can replace it with a
// scripted fake.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Attribute bit of a folder in a folder enumeration.
constexpr uint32_t kFolderAttribute = 0x10;

struct FolderEntry {
  uint32_t attrib = 0;
  std::string name;
};

// A running command whose standard output is read as text (CR LF arrives as LF).
class CommandPipe {
 public:
  virtual ~CommandPipe() = default;
  // As fgets: reads at most size - 1 bytes, up to and including a line feed, and ends the text
  // with a NUL. False when the output is at its end.
  virtual bool read_line(char* buffer, int size) = 0;
  // Waits for the command and returns the command interpreter's exit status.
  virtual int close() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Starts a command line through the command interpreter with its standard output captured;
  // nullptr when the interpreter cannot be started.
  virtual std::unique_ptr<CommandPipe> open_pipe(const std::string& command) = 0;
  // Runs a command line through the command interpreter with the console inherited; the
  // interpreter's exit status, or -1 with errno set when it could not be started.
  virtual int run_system(const std::string& command) = 0;

  // Visits, in the platform's order, the entries that match a wildcard pattern ("dir/*.zip") until
  // visit returns false. Returns 0, or the errno of a failed start (ENOENT: nothing matched).
  virtual int find_files(const std::string& pattern,
                         const std::function<bool(const FolderEntry&)>& visit) = 0;
  // As _mkdir, _stat and remove: 0 on success, -1 with errno set on failure.
  virtual int make_folder(const std::string& path) = 0;
  virtual int stat_path(const std::string& path) = 0;
  virtual int remove_file(const std::string& path) = 0;

  // Full path of the running program; false with the system's error code when it is unknown.
  virtual bool module_file_name(std::string& path, unsigned long& error) = 0;
  // Current local time; false when the conversion fails.
  virtual bool local_time(std::tm& out) = 0;
  virtual void pause(unsigned milliseconds) = 0;
  virtual std::optional<std::string> get_env(const std::string& name) = 0;
};

// The platform in use: the machine's own unless a test has put another in place.
Platform& platform();
// Puts a platform in place (nullptr: back to the machine's own). For tests.
void set_platform(Platform* replacement);
// The machine's own platform.
Platform& native_platform();
