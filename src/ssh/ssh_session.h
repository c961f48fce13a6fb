// The program's one SSH connection to a disk-array controller, over libssh2.
#pragma once

#include <memory>
#include <string>

// Every controller's maintenance SSH service listens on this port.
constexpr const char* kSshPort = "20522";

// A controller that accepts the connection and then stops answering ends the blocked call after
// this long with an error; a responsive controller never meets it.
constexpr unsigned kInactivityLimitMs = 300000;

// No remote command runs longer than this, however steadily it answers: an endless or trickling
// output would otherwise hold the pass, and its lock, for good.
constexpr unsigned kCommandTimeLimitMs = 3600000;

// One controller's connection. It owns what ssh2_connect opens (the network API, the libssh2
// session and the socket) and releases whatever is still open when it goes.
class SshSession {
 public:
  SshSession(const std::string& host, const std::string& user, const std::string& password);
  ~SshSession();
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;

  std::string host;
  std::string user;
  std::string password;
  // The environment's ZIVO_SSH_INACTIVITY_LIMIT_MS, or kInactivityLimitMs; tests shorten it.
  long inactivity_limit_ms;
  // The environment's ZIVO_SSH_COMMAND_TIME_LIMIT_MS, or kCommandTimeLimitMs; tests shorten it.
  long command_time_limit_ms;

  // The library's handles, known only inside the SSH layer (ssh_handles.h).
  struct Handles;
  Handles& handles() { return *handles_; }

 private:
  std::unique_ptr<Handles> handles_;
};

// Connects and logs in with the password; 0 when the session is open, 1 on any failure (the
// failure path has released everything).
int ssh2_connect(SshSession& ssh);

// Orderly shutdown of a session that ssh2_connect opened.
void ssh2_disconnect(SshSession& ssh);
