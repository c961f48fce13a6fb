// What an SshSession holds of libssh2 and of the network API; for the SSH layer's own units.
#pragma once

#include <libssh2.h>

#include <chrono>
#include <string>

#include "platform/platform.h"
#include "ssh/session_memory.h"

// The session's abstract pointer: the allocation functions find the budget as its first member,
// the receive callback the rest.
// How many of a controller's first bytes a session keeps: its version line and its KEXINIT.
constexpr size_t kServerHelloBytes = 64 * 1024;

struct SshHandles {
  SessionMemory memory{};
  // Set once a libssh2 call answered that the transport cannot carry anything more.
  bool transport_broken = false;
  bool network_started = false;  // the platform's network start-up succeeded
  bool library_started = false;  // libssh2_init succeeded
  LIBSSH2_SESSION* session = nullptr;
  SocketHandle sock = kInvalidSocket;  // the connected socket, while the session is open
  // While the login runs: when it must have ended (steady clock, ms), and whether it ran into
  // that; 0 once it is over.
  long long login_deadline_ms = 0;
  bool login_timed_out = false;
  unsigned inactivity_ms = 0;  // the session's wait for a silent controller
  std::string server_hello;  // the controller's first bytes in the login, at most kServerHelloBytes
};

// The steady clock in milliseconds, which the session's deadlines are kept in.
inline long long steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
