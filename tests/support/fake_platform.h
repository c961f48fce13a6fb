// The platform of the unit tests: scripted command results, a virtual clock that records pauses
// instead of sleeping, a settable local time, environment and program path, and folder faults.
// Files and folders are real, in the test's own temporary folder.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/platform_seam.h"

class FakePlatform : public Platform {
 public:
  struct ScriptedCommand {
    std::string output;
    int status = 0;
    bool started = true;
    std::string error_output;
  };

  // What command gives from now on, in place of earlier scripts. A command without a script
  // prints nothing and succeeds; an unscripted del, rd, copy or "7za.exe a -tzip" does to the files
  // what it says.
  void script(const std::string& command, std::string output, int status = 0);
  void script_not_started(const std::string& command);
  // What command writes to its standard error from now on.
  void script_error_output(const std::string& command, std::string error_output);
  // A further result: each run takes the next one, and the last one stays for later runs.
  void script_then(const std::string& command, std::string output, int status = 0);

  // Set: what every unscripted command prints (and it succeeds without doing anything).
  std::optional<std::string> unscripted_output;
  // Set: called with every command line before its result is taken, for what a tool leaves behind
  // (7-Zip's half-written archive, say).
  std::function<void(const std::string&)> side_effect;
  // Every command line run, captured or not, in order.
  std::vector<std::string> commands;
  // Every pause in milliseconds, in order; each one advances the virtual clock.
  std::vector<unsigned> pauses;

  std::tm now{};  // local time at virtual second 0
  bool clock_broken = false;
  // Sets the local time at virtual second 0 (month 1 to 12).
  void set_clock(int year, int month, int day, int hour, int minute, int second) {
    now = std::tm{};
    now.tm_year = year - 1900;
    now.tm_mon = month - 1;
    now.tm_mday = day;
    now.tm_hour = hour;
    now.tm_min = minute;
    now.tm_sec = second;
  }
  std::map<std::string, std::string> environment;
  std::string module_path = "C:\\tool\\zivo_watch.exe";
  std::map<std::string, std::string> long_paths;  // a short (8.3) path -> its long form
  std::string folder_now = "C:\\tool";        // as change_folder leaves it
  int module_error = 0;                           // non-zero: the program's path cannot be read
  std::set<std::string> failing_folders;          // make_folder fails with EACCES
  std::map<std::string, int> failing_listings;    // pattern -> errno of the failed start
  std::map<std::string, int> failing_locks;       // path -> answer of lock_file
  std::map<std::string, int> failing_renames;     // new name -> error code of rename_file
  std::set<std::string> failing_opens;            // a path that no open_input or open_output opens
  // A path whose file takes this many bytes and no more: a write beyond them fails, as on a full
  // disk.
  std::map<std::string, size_t> file_space;
  // Every flush of a byte file to disk ("flush PATH") and every rename ("rename FROM TO"), in
  // order.
  std::vector<std::string> file_journal;
  // The entries written to the event log; report_event answers event_error (0: written).
  struct Event {
    EventType type;
    unsigned id;
    std::string text;
  };
  std::vector<Event> events;
  int event_error = 0;

  int open_pipe(const std::string& command, unsigned time_limit_ms,
                std::unique_ptr<CommandPipe>& pipe) override;
  int run_system(const std::string& command, unsigned time_limit_ms, std::string& error_output,
                 int& status) override;
  int find_files(const std::string& pattern,
                 const std::function<bool(const FolderEntry&)>& visit) override;
  std::unique_ptr<std::istream> open_input(const std::string& path, FileMode mode) override;
  std::unique_ptr<std::ostream> open_output(const std::string& path, bool append,
                                            FileMode mode) override;
  int open_error(const std::string& path, bool for_writing) override;
  std::string error_text(int code) override { return native_platform().error_text(code); }
  int report_event(EventType type, unsigned id, const std::string& text) override {
    if (event_error == 0) {
      events.push_back({type, id, text});
    }
    return event_error;
  }
  int create_file(const std::string& path, std::unique_ptr<OutputFile>& file) override;
  int make_folder(const std::string& path) override;
  int stat_path(const std::string& path) override;
  int remove_file(const std::string& path) override;
  int rename_file(const std::string& from, const std::string& to) override;
  int lock_file(const std::string& path, std::unique_ptr<FileLock>& lock) override;
  std::string long_path_name(const std::string& path) override;
  bool is_cp932_character(const std::string& bytes) override {
    return native_platform().is_cp932_character(bytes);
  }
  std::string current_folder() override { return folder_now; }
  int change_folder(const std::string& path) override {
    folder_now = path;
    return 0;
  }
  int module_file_name(std::string& path) override;
  int local_time(std::tm& out) override;
  void pause(unsigned milliseconds) override;
  std::optional<std::string> get_env(const std::string& name) override;
  // The network is the machine's own: the tests talk to simulated controllers on loopback.
  // network_users and open_sockets count start-ups less clean-ups and opened less closed sockets.
  int network_users = 0;
  int open_sockets = 0;
  int network_startup() override {
    ++network_users;
    return native_platform().network_startup();
  }
  void network_cleanup() override {
    --network_users;
    native_platform().network_cleanup();
  }
  // host_addresses: a host name that stands for several addresses, in this order;
  // failing_hosts: a host name whose resolution fails with this error.
  std::map<std::string, std::vector<std::string>> host_addresses;
  std::map<std::string, int> failing_hosts;
  int resolve(const std::string& host, const std::string& service, unsigned limit_ms,
              std::unique_ptr<ResolvedAddresses>& result) override;
  int open_socket(int family, int socket_type, int protocol, SocketHandle& socket) override {
    int error = native_platform().open_socket(family, socket_type, protocol, socket);
    open_sockets += error == 0;
    return error;
  }
  int connect_socket(SocketHandle socket, const AddressCandidate& candidate,
                     unsigned limit_ms) override {
    return native_platform().connect_socket(socket, candidate, limit_ms);
  }
  ConnectFailure connect_failure(int error) override {
    return native_platform().connect_failure(error);
  }
  int close_socket(SocketHandle socket) override {
    --open_sockets;
    return native_platform().close_socket(socket);
  }
  int receive(SocketHandle socket, void* buffer, size_t length, int flags,
              size_t& received) override {
    return native_platform().receive(socket, buffer, length, flags, received);
  }
  int wait_socket(SocketHandle socket, bool for_reading, bool for_writing,
                  unsigned milliseconds) override {
    return native_platform().wait_socket(socket, for_reading, for_writing, milliseconds);
  }

 private:
  ScriptedCommand next_result(const std::string& command);

  std::map<std::string, std::deque<ScriptedCommand>> scripts_;
  unsigned long long elapsed_ms_ = 0;
};
