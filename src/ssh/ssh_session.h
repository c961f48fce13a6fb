// The program's one SSH connection to a disk-array controller, over libssh2.
#pragma once

#include <memory>
#include <string>

// A controller that accepts the connection and then stops answering ends the blocked call after
// this long with an error; a responsive controller never meets it.
constexpr unsigned kInactivityLimitMs = 300000;

// No remote command runs longer than this, however steadily it answers: an endless or trickling
// output would otherwise hold the pass, and its lock, for good.
constexpr unsigned kRemoteCommandTimeLimitMs = 3600000;

// The whole login (banner, key exchange, host-key check, password) ends within this, however
// steadily the controller sends: one that sends line breaks for ever would otherwise hold it.
constexpr unsigned kLoginTimeLimitMs = 120000;

// A controller that does not answer the TCP handshake (powered off behind a router, a firewall
// that drops it) is given up after this long, instead of the operating system's own minutes.
constexpr unsigned kConnectLimitMs = 15000;

// The most memory one session's libssh2 may hold, in MiB: eight channels with full windows
// (16 MiB) fit with room; a peer that sends what nobody reads, before the host key is checked or
// after, cannot make the program hold more.
constexpr unsigned kSessionMemoryBoundMb = 32;

// How long a session waits: for a controller gone silent, for one command, for the login and for
// the TCP handshake at the most; and how much memory its libssh2 may hold.
struct SshLimits {
  unsigned inactivity_ms;
  unsigned command_ms;
  unsigned login_ms = kLoginTimeLimitMs;
  unsigned connect_ms = kConnectLimitMs;
  unsigned memory_bound_mb = kSessionMemoryBoundMb;
};

// The environment's ZIVO_SSH_INACTIVITY_LIMIT_MS, ZIVO_SSH_COMMAND_TIME_LIMIT_MS,
// ZIVO_SSH_LOGIN_LIMIT_MS, ZIVO_SSH_CONNECT_LIMIT_MS and ZIVO_SSH_SESSION_MEMORY_LIMIT_MB, or
// kInactivityLimitMs, kRemoteCommandTimeLimitMs, kLoginTimeLimitMs, kConnectLimitMs and
// kSessionMemoryBoundMb.
SshLimits ssh_limits_from_environment();

// Why a login failed, in the terms of what its reader can do about it.
enum class LoginFailure {
  kNone,
  kConnectionRefused,
  kNoRoute,
  kTimedOut,
  kHostKeyRefused,
  kPasswordRefused,
  kBrokenTransport,    // what answered broke the protocol: a hostile host, or a firmware fault
  kOverMemoryBudget,   // what answered sent more than the session may hold
  kUnresolved,         // the address is a name that did not resolve
  kNoCommonAlgorithm,  // the controller offers no algorithm of one kind that the session does
  kKeyExchangeFailed,  // the key exchange failed for another reason
  kOther
};

// The log line that says what a login failure means, "" for kNone and kOther (whose lines before
// say all that is known) and kNoCommonAlgorithm (whose line the session composes).
std::string login_failure_text(LoginFailure failure);

// What became of a logged-in session's transport: whole, broken (the protocol broken, a packet
// forged or cut, the connection closed), or over its memory budget. Nothing more can be asked of
// a session whose transport is not whole.
enum class TransportFault { kNone, kBroken, kOverMemoryBudget };

// The log line that says what a transport fault after the login means, "" for kNone.
std::string transport_fault_text(TransportFault fault);

// Whether a libssh2 result means that the transport cannot carry anything more: the protocol
// broken, a packet forged, cut or out of bounds, the connection closed, a key exchange failed, or
// memory refused.
bool breaks_the_transport(int rc);

class SshSession;
class ResolvedAddresses;
class PinnedHostKeys;
struct KexOffer;
// What a session holds of libssh2 and of the network API, known only inside the SSH layer
// (ssh_handles.h).
struct SshHandles;

// Connects and logs in with the password; 0 when the session is open, 1 on any failure (the
// failure path has released everything).
int ssh2_connect(SshSession& ssh);

// Orderly shutdown of what ssh2_connect opened: the session, the socket and the network API.
// The session's destructor does the same for whatever is still open.
void ssh2_disconnect(SshSession& ssh);

// One controller's connection. It owns what ssh2_connect opens (the network API, the libssh2
// session and the socket) and releases whatever is still open when it goes.
class SshSession {
 public:
  SshSession(const std::string& host, const std::string& user, const std::string& password,
             const SshLimits& limits = ssh_limits_from_environment());
  ~SshSession();
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;

  const SshLimits& limits() const { return limits_; }
  // Lets the key exchange offer the older algorithms after the modern ones
  // (ssh_legacy_algorithms=on), for controllers whose firmware offers nothing newer.
  void allow_legacy_algorithms(bool allowed) { legacy_algorithms_ = allowed; }
  // Why the last ssh2_connect failed, and the log line that says it to the operator ("" when
  // the lines before say all that is known).
  LoginFailure login_failure() const { return login_failure_; }
  std::string login_failure_cause() const;
  // Whether the logged-in session can still carry commands.
  TransportFault transport_fault() const;

 private:
  friend int ssh2_connect(SshSession& ssh);
  friend void ssh2_disconnect(SshSession& ssh);
  friend class CommandPipeline;

  SshHandles& handles() { return *handles_; }
  int connect();
  void disconnect();
  // Walks the resolved addresses in the resolver's order; true when one accepted the connection,
  // which is then the session's socket.
  bool connect_first_candidate(const ResolvedAddresses& addresses);
  // Opens the SSH session on the connected socket and logs in; false with the session released
  // and the socket closed.
  bool open_session();
  // The handshake, the host-key check and the password, within the login's time limit.
  bool log_in(const PinnedHostKeys& pinned, const KexOffer& offer);
  // Why a handshake that answered rc failed, as far as the controller's first bytes tell.
  void explain_failed_handshake(int rc, const PinnedHostKeys& pinned, const KexOffer& offer);
  // The connection could not be made: what connect started is ended; 1.
  int connect_failed();

  std::string host_;
  std::string user_;
  std::string password_;
  SshLimits limits_;
  std::unique_ptr<SshHandles> handles_;
  LoginFailure login_failure_ = LoginFailure::kNone;
  std::string login_cause_;  // the cause of kNoCommonAlgorithm
  bool legacy_algorithms_ = false;
};
