/*
 * Opens and closes one controller's SSH connection over libssh2. connect starts the network API
 * and libssh2, resolves the host at kSshPort and tries each address until one accepts.
 * open_session then sets up a libssh2 session whose memory is bounded through the handles and
 * whose reads pass through receive_within_login, offers the algorithm lists, and sends the
 * password only after the pinned host-key check passes. Each failure path releases what it opened
 * (session, socket, then network API) and leaves a LoginFailure whose text the log prints.
 * disconnect and the destructor do the same teardown for whatever is still open.
 */
#include "ssh/ssh_session.h"

#include <libssh2.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "log/log.h"
#include "log/printable_text.h"
#include "platform/platform.h"
#include "ssh/kex_offer.h"
#include "ssh/known_hosts.h"
#include "ssh/ssh_handles.h"
#include "ssh/ssh_port.h"
#include "util/environment_limit.h"

namespace {

// Maps the platform's connect failure onto the kind the operator reads; kOther, and any value
// outside the cases, gives kOther.
LoginFailure connect_failure_kind(ConnectFailure failure) {
  switch (failure) {
    case ConnectFailure::kRefused:
      return LoginFailure::kConnectionRefused;
    case ConnectFailure::kNoRoute:
      return LoginFailure::kNoRoute;
    case ConnectFailure::kTimedOut:
      return LoginFailure::kTimedOut;
    case ConnectFailure::kOther:
      break;
  }
  return LoginFailure::kOther;
}

constexpr int kDisconnectByApplication = 11;  // SSH_DISCONNECT_BY_APPLICATION
// The most of a controller's offer that a cause line quotes.
constexpr size_t kMostOfferShown = 300;

// Logs the network start-up result: 0 logs nothing, the listed Winsock codes get a line that names
// them, and any other code is logged as its number.
void log_startup_error(int code) {
  switch (code) {
    case 0:
      return;
    case 10091:
      log_ssh(ERROR,
              "WSAStartup error : "
              "WSASYSNOTREADY(ネットワークサブシステムがネットワークへの接続を準備できていない)");
      return;
    case 10092:
      log_ssh(ERROR,
              "WSAStartup error : "
              "WSAVERNOTSUPPORTED(要求されたwinsockのバージョンがサポートされていない)");
      return;
    case 10036:
      log_ssh(ERROR,
              "WSAStartup error : WSAEINPROGRESS(ブロッキング操作の実行中であるか、 "
              "またはサービスプロバイダがコールバック関数を処理している)");
      return;
    case 10067:
      log_ssh(ERROR, "WSAStartup error : WSAEPROCLIM(winsockが処理できる最大プロセス数に達した)");
      return;
    case 10014:
      log_ssh(ERROR,
              "WSAStartup error : WSAEFAULT(第二引数であるlpWSAData は有効なポインタではない)");
      return;
    default:
      log_ssh(ERROR, text("WSAStartup error : ", code));
  }
}

// The socket is marked invalid even when the close fails, so later teardown never closes it twice;
// the error is only logged.
void close_sock(SshHandles& handles) {
  int error = platform().close_socket(handles.sock);
  handles.sock = kInvalidSocket;
  if (error != 0) {
    log_ssh(ERROR,
            text("[closesocket] socket close failed:", kRuntimeFailure, "(error:", error, ")"));
  }
}

// The handle is cleared in every case, so disconnect and the destructor skip a session already
// freed here, whether or not the retry worked.
void free_session(SshHandles& handles) {
  int rc = libssh2_session_free(handles.session);
  if (rc != 0) {
    log_ssh(ERROR, text("session free failed:", rc));
    // A controller gone silent keeps the library waiting for its answer; with the socket closed
    // the library sees the connection ended and lets the session go.
    if (handles.sock != kInvalidSocket) {
      close_sock(handles);
      rc = libssh2_session_free(handles.session);
    }
  }
  handles.session = nullptr;
}

// A failed disconnect is logged, and the session is freed all the same.
void end_session(SshHandles& handles, const char* description) {
  int rc =
      libssh2_session_disconnect_ex(handles.session, kDisconnectByApplication, description, "");
  if (rc != 0) {
    log_ssh(ERROR, text("session disconnect failed:", rc));
  }
  free_session(handles);
}

// Clears network_started, so connect_failed, disconnect and the destructor can all call this and
// the cleanup still runs at most once per start-up.
void end_network(SshHandles& handles) {
  if (handles.network_started) {
    platform().network_cleanup();
    handles.network_started = false;
  }
}

}  // namespace

// A candidate whose socket cannot be opened is skipped without touching login_failure_. One that
// fails to connect records its kind and has its socket closed. After the loop, login_failure_
// therefore tells why the last address that got as far as connecting failed, and it stays kOther
// when none did.
bool SshSession::connect_first_candidate(const ResolvedAddresses& addresses) {
  SshHandles& handles = *handles_;
  for (const AddressCandidate& candidate : addresses.candidates()) {
    log_ssh(INFO, text("connect...(", candidate.address, ", ", candidate.length, ")[", host_, "]"));
    if (platform().open_socket(candidate.family, candidate.socket_type, candidate.protocol,
                               handles.sock) != 0) {
      continue;
    }
    log_ssh(DEBUG, "socket発見！");
    // Each address gets the full connect_ms, so with the 15000 ms default, three silent addresses
    // can take up to 45 s in all.
    int error = platform().connect_socket(handles.sock, candidate, limits_.connect_ms);
    if (error == 0) {
      return true;
    }
    log_ssh(ERROR, text("failed to connect! check address(error:", error, ")"));
    login_failure_ = connect_failure_kind(platform().connect_failure(error));
    close_sock(handles);
  }
  return false;
}

namespace {

// What the session offers: authenticated ciphers first, AES-GCM ahead (the processor's AES
// instructions on both ends, a packet opened in two calls; AES-128 first, as OpenSSH orders them),
// then AES-CTR with SHA-2 MACs for older controllers, and nothing weaker. libssh2 adds strict key
// exchange to the key-exchange list itself.
constexpr const char* kKexPreference =
    "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,"
    "ecdh-sha2-nistp521,diffie-hellman-group-exchange-sha256,diffie-hellman-group16-sha512,"
    "diffie-hellman-group18-sha512,diffie-hellman-group14-sha256";
constexpr const char* kHostKeyPreference =
    "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,"
    "rsa-sha2-256";
constexpr const char* kCipherPreference =
    "aes128-gcm@openssh.com,aes256-gcm@openssh.com,chacha20-poly1305@openssh.com,aes256-ctr,"
    "aes192-ctr,aes128-ctr";
constexpr const char* kMacPreference =
    "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha2-256,hmac-sha2-512";

// The older algorithms that OpenSSH still lets its users add, for controllers whose firmware
// offers nothing newer: after the modern ones, with ssh_legacy_algorithms=on. Nothing weaker (no
// group1, 3DES, MD5 or DSA).
constexpr const char* kLegacyKex = "diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1";
constexpr const char* kLegacyCiphers = "aes128-cbc,aes192-cbc,aes256-cbc";
constexpr const char* kLegacyMac = "hmac-sha1";

// The legacy names come after the modern ones, and the peer takes the first client method it
// supports, so a modern method wins wherever both sides have one; e.g. allowed turns
// kMacPreference into its four SHA-2 MACs followed by hmac-sha1.
std::string with_legacy(const std::string& modern, const char* legacy, bool allowed) {
  return allowed ? modern + "," + legacy : modern;
}

// The session's offer: the lists above, the older ones after them when allowed, and only the
// host-key methods of the types pinned for the controller, if any.
KexOffer client_offer(const PinnedHostKeys& pinned, bool legacy) {
  // Empty when no type is pinned for the controller; then the general host-key list is offered,
  // with the legacy method appended when allowed.
  std::string host_keys = pinned.host_key_methods(legacy);
  if (host_keys.empty()) {
    host_keys = with_legacy(kHostKeyPreference, kLegacyHostKeyMethod, legacy);
  }
  std::string ciphers = with_legacy(kCipherPreference, kLegacyCiphers, legacy);
  std::string macs = with_legacy(kMacPreference, kLegacyMac, legacy);
  // Both directions get the same cipher list and the same MAC list.
  return {with_legacy(kKexPreference, kLegacyKex, legacy), host_keys, ciphers, ciphers, macs, macs};
}

// Wrapping both each list and the method in commas matches whole names only: aes128-cbc is found
// in the cipher list, but a name that only contains it, or is contained in a longer one, is not.
bool is_legacy_method(const std::string& method) {
  for (const char* list : {kLegacyKex, kLegacyCiphers, kLegacyMac, kLegacyHostKeyMethod}) {
    std::string names = std::string(",") + list + ",";
    if (names.find("," + method + ",") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A refused preference is only warned about; the handshake still goes ahead.
void prefer(LIBSSH2_SESSION* session, int method, const std::string& preference) {
  int rc = libssh2_session_method_pref(session, method, preference.c_str());
  if (rc != 0) {
    log_ssh(WARN, text("libssh2_session_method_pref Error:", method, ":", rc));
  }
}

// What libssh2 calls each list of an offer, with the kind that the log names it by.
struct MethodKind {
  int method;
  std::string KexOffer::*list;
  AlgorithmKind kind;
};
// One row per libssh2 method slot, with ciphers and MACs having one slot per direction, so the
// same table sets the offer and reads back what was agreed.
constexpr MethodKind kMethodKinds[] = {
    {LIBSSH2_METHOD_KEX, &KexOffer::kex, AlgorithmKind::kKeyExchange},
    {LIBSSH2_METHOD_HOSTKEY, &KexOffer::host_key, AlgorithmKind::kHostKey},
    {LIBSSH2_METHOD_CRYPT_CS, &KexOffer::cipher_to_server, AlgorithmKind::kCipher},
    {LIBSSH2_METHOD_CRYPT_SC, &KexOffer::cipher_to_client, AlgorithmKind::kCipher},
    {LIBSSH2_METHOD_MAC_CS, &KexOffer::mac_to_server, AlgorithmKind::kMac},
    {LIBSSH2_METHOD_MAC_SC, &KexOffer::mac_to_client, AlgorithmKind::kMac},
};

void prefer_methods(LIBSSH2_SESSION* session, const KexOffer& offer) {
  for (const MethodKind& kind : kMethodKinds) {
    prefer(session, kind.method, offer.*kind.list);
  }
}

// After a login over older algorithms: a WARN that names those the session agreed on, so that
// the operator sees which controllers still need them.
void log_legacy_methods(LIBSSH2_SESSION* session, const std::string& host) {
  // Each agreed name is added only once, so aes128-cbc agreed in both directions yields a single
  // cipher entry.
  std::string used;
  for (const MethodKind& kind : kMethodKinds) {
    const char* method = libssh2_session_methods(session, kind.method);
    std::string named = method == nullptr ? "" : text(algorithm_kind_name(kind.kind), ":", method);
    if (method != nullptr && is_legacy_method(method) && used.find(named) == std::string::npos) {
      used += (used.empty() ? "" : " ") + named;
    }
  }
  if (!used.empty()) {
    log_ssh(WARN, "古いSSHアルゴリズムでログインした。[IP:" + host + "] " + used);
  }
}

// The cause of a key exchange that failed because the two sides share no algorithm of one kind:
// the kind, what the controller offered, and the switch.
std::string no_common_algorithm_text(const AlgorithmMismatch& mismatch, bool legacy) {
  // Quotes at most kMostOfferShown bytes of the controller's offer, made printable, since these
  // are the peer's own bytes. The advice differs by whether the legacy algorithms were already
  // allowed.
  return text("原因:コントローラと共通の", algorithm_kind_name(mismatch.kind),
              "の方式がない。(コントローラの提示:",
              printable_text(mismatch.server_offer.substr(0, kMostOfferShown)), ") ",
              legacy ? "ssh_legacy_algorithms=onでも合わないため、コントローラのSSHの設定を確かめる"
                       "こと。"
                     : "古いファームウェアのコントローラなら、watch_for_k.iniでssh_legacy_"
                       "algorithms=onとすると古い方式も使う。");
}

// libssh2's reading of the socket, through the platform, with the login's deadline: libssh2
// reads a banner line by line inside one call for as long as bytes arrive, so the deadline is kept
// here, and every wait of the login is cut to the time that is left.
ssize_t receive_within_login(libssh2_socket_t, void* buffer, size_t length, int flags,
                             void** abstract) {
  // abstract points at the pointer given to libssh2_session_init_ex, which is this session's
  // handles, so the callback reaches its deadline and its stored bytes.
  SshHandles& handles = **reinterpret_cast<SshHandles**>(abstract);
  // login_deadline_ms is nonzero only while log_in runs; after that, reads go straight to the
  // platform under the inactivity timeout.
  if (handles.login_deadline_ms != 0) {
    long long left = handles.login_deadline_ms - steady_ms();
    // Once the deadline has passed, the read fails and the flag is set, so log_in reports a
    // timeout whatever error code libssh2 then returns.
    if (left <= 0) {
      handles.login_timed_out = true;
      return -ETIMEDOUT;
    }
    // Each wait becomes the smaller of the inactivity limit and the time left; e.g. a 300000 ms
    // limit with 4000 ms left gives a 4000 ms timeout.
    libssh2_session_set_timeout(
        handles.session, static_cast<long>(std::min<long long>(handles.inactivity_ms, left)));
  }
  size_t received = 0;
  int error = platform().receive(handles.sock, buffer, length, flags, received);
  if (error == 0 && handles.login_deadline_ms != 0) {
    // The server's first bytes, its offer among them, for a key exchange that fails.
    size_t kept = std::min(received, kServerHelloBytes - handles.server_hello.size());
    handles.server_hello.append(static_cast<const char*>(buffer), kept);
  }
  // Errors are returned negated, as libssh2's receive callback convention expects.
  return error != 0 ? -error : static_cast<ssize_t>(received);
}

// What libssh2 answers for a packet that breaks the protocol: forged, cut or out of bounds, or a
// key exchange that the other side did not carry through once the methods were agreed.
bool breaks_the_protocol(int rc) {
  return rc == LIBSSH2_ERROR_PROTO || rc == LIBSSH2_ERROR_KEY_EXCHANGE_FAILURE ||
         rc == LIBSSH2_ERROR_DECRYPT || rc == LIBSSH2_ERROR_INVALID_MAC ||
         rc == LIBSSH2_ERROR_OUT_OF_BOUNDARY || rc == LIBSSH2_ERROR_BUFFER_TOO_SMALL;
}

}  // namespace

// Counts everything breaks_the_protocol does, plus socket failures, a failed key exchange and
// refused memory.
bool breaks_the_transport(int rc) {
  return breaks_the_protocol(rc) || rc == LIBSSH2_ERROR_SOCKET_SEND ||
         rc == LIBSSH2_ERROR_SOCKET_RECV || rc == LIBSSH2_ERROR_SOCKET_DISCONNECT ||
         rc == LIBSSH2_ERROR_KEX_FAILURE || rc == LIBSSH2_ERROR_ALLOC;
}

// A memory refusal outranks the broken flag, so a session over its budget reports that even when
// its transport also broke.
TransportFault SshSession::transport_fault() const {
  if (handles_->memory.refused != 0) {
    return TransportFault::kOverMemoryBudget;
  }
  return handles_->transport_broken ? TransportFault::kBroken : TransportFault::kNone;
}

void SshSession::explain_failed_handshake(int rc, const PinnedHostKeys& pinned,
                                          const KexOffer& offer) {
  // Only a key-exchange failure is compared with the offer recorded from the peer. Other protocol
  // breaks give kBrokenTransport, and any other code leaves login_failure_ as it was.
  if (rc == LIBSSH2_ERROR_KEX_FAILURE) {
    std::optional<KexOffer> server = read_kex_offer(handles_->server_hello);
    std::optional<AlgorithmMismatch> mismatch =
        server ? first_mismatch(offer, *server) : std::nullopt;
    bool pinned_types = !pinned.host_key_methods(legacy_algorithms_).empty();
    // A host-key mismatch counts as no common algorithm only when no types are pinned; with pinned
    // types the offer was narrowed to them, so the pinned keys explain the failure as a refused
    // host key.
    if (mismatch && (mismatch->kind != AlgorithmKind::kHostKey || !pinned_types)) {
      login_failure_ = LoginFailure::kNoCommonAlgorithm;
      login_cause_ = no_common_algorithm_text(*mismatch, legacy_algorithms_);
    } else if (pinned_types) {
      pinned.explain_failed_key_exchange();
      login_failure_ = LoginFailure::kHostKeyRefused;
    } else {
      login_failure_ = LoginFailure::kKeyExchangeFailed;
    }
  } else if (breaks_the_protocol(rc)) {
    login_failure_ = LoginFailure::kBrokenTransport;
  }
}

bool SshSession::log_in(const PinnedHostKeys& pinned, const KexOffer& offer) {
  SshHandles& handles = *handles_;
  // The deadline is set before the handshake, so receive_within_login bounds every read of the
  // banner, the key exchange and the password exchange.
  handles.login_deadline_ms = steady_ms() + limits_.login_ms;
  int rc = libssh2_session_handshake(handles.session, static_cast<libssh2_socket_t>(handles.sock));
  bool trusted = false;
  if (rc != 0) {
    log_ssh(ERROR, text("failed to establish SSH session:", rc));
    explain_failed_handshake(rc, pinned, offer);
  } else if (legacy_algorithms_) {
    log_legacy_methods(handles.session, host_);
  }
  // The password is sent only after both the handshake and the pinned check succeed; a handshake
  // that succeeds with an unmatched key ends as kHostKeyRefused, and nothing is sent.
  if (rc == 0 && (trusted = pinned.trusted(handles.session))) {
    // The password goes only to the controller met before.
    rc = libssh2_userauth_password_ex(handles.session, user_.c_str(),
                                      static_cast<unsigned>(user_.size()), password_.c_str(),
                                      static_cast<unsigned>(password_.size()), nullptr);
    if (rc != 0) {
      log_ssh(ERROR, text("authentication by password failed:", rc));
      if (rc == LIBSSH2_ERROR_AUTHENTICATION_FAILED) {
        login_failure_ = LoginFailure::kPasswordRefused;
      }
    }
  } else if (rc == 0) {
    login_failure_ = LoginFailure::kHostKeyRefused;
  }
  // These checks override what the earlier steps set: memory refusal first, then a passed
  // deadline, then libssh2's own timeout. E.g. a handshake that fails with a socket error once the
  // deadline has passed reports kTimedOut.
  if (handles.memory.refused != 0) {
    login_failure_ = LoginFailure::kOverMemoryBudget;
  } else if (handles.login_timed_out || (rc != 0 && steady_ms() >= handles.login_deadline_ms)) {
    log_ssh(ERROR, text("ログインが制限時間(", limits_.login_ms / 1000,
                        "秒)内に終わらなかったため、接続を切った。[IP:", host_, "]"));
    login_failure_ = LoginFailure::kTimedOut;
  } else if (rc == LIBSSH2_ERROR_TIMEOUT) {
    login_failure_ = LoginFailure::kTimedOut;
  }
  // Clearing the deadline turns off the login bound and the storing of bytes in the callback, and
  // the waits go back to the inactivity limit for the commands that follow.
  handles.login_deadline_ms = 0;
  libssh2_session_set_timeout(handles.session, static_cast<long>(limits_.inactivity_ms));
  return rc == 0 && trusted;
}

bool SshSession::open_session() {
  SshHandles& handles = *handles_;
  std::optional<PinnedHostKeys> pinned = PinnedHostKeys::read(host_);
  // The session is still created below, but no handshake is tried, so no password leaves; the
  // session is then ended and the socket closed.
  if (!pinned) {
    login_failure_ = LoginFailure::kHostKeyRefused;  // no host key can be checked
  }
  // The cast comes before the multiplication, so where size_t is wider than unsigned, a bound of
  // 4096 MiB or more does not wrap; 32 MiB gives 33554432 bytes, which the allocation callbacks
  // read through the handles passed next.
  handles.memory.bound = static_cast<size_t>(limits_.memory_bound_mb) * 1024 * 1024;
  handles.session = libssh2_session_init_ex(session_memory_alloc, session_memory_free,
                                            session_memory_realloc, &handles);
  if (handles.session == nullptr) {
    log_ssh(ERROR, text("session init error! (session:", static_cast<void*>(handles.session), ")"));
  } else if (pinned) {
    handles.inactivity_ms = limits_.inactivity_ms;
    libssh2_session_set_timeout(handles.session, static_cast<long>(limits_.inactivity_ms));
    // The callback must be in place before the handshake, since it enforces the login deadline and
    // records the peer's first bytes.
    libssh2_session_callback_set2(handles.session, LIBSSH2_CALLBACK_RECV,
                                  reinterpret_cast<libssh2_cb_generic*>(&receive_within_login));
    KexOffer offer = client_offer(*pinned, legacy_algorithms_);
    prefer_methods(handles.session, offer);
    if (log_in(*pinned, offer)) {
      return true;
    }
  }
  // Reached on every failure. The session is ended while the socket is still open, so the
  // disconnect message can still be sent on it.
  if (handles.session != nullptr) {
    log_ssh(DEBUG, "Release the session, just in case.");
    end_session(handles, "Post-processing of SSH session establishment failure");
  }
  if (handles.sock != kInvalidSocket) {
    close_sock(handles);
  }
  return false;
}

// Ends only the network API, because open_session has already released the session and socket or
// they were never opened. libssh2 stays initialised until the destructor.
int SshSession::connect_failed() {
  log_ssh(DEBUG, "Libssh2 exit");
  end_network(*handles_);
  log_ssh(DEBUG, "WinSock Clear");
  return 1;
}

// kNoCommonAlgorithm, kNone and kOther give an empty line; the first of these because its text
// depends on the offers and is composed in explain_failed_handshake.
std::string login_failure_text(LoginFailure failure) {
  switch (failure) {
    case LoginFailure::kConnectionRefused:
      return "原因:コントローラが接続を拒否した。("
             "SSHサーバが止まっているか、ポート20522で待ち受けて"
             "いない)";
    case LoginFailure::kNoRoute:
      return "原因:コントローラのアドレスに届かない。(ネットワークの経路とアドレスの設定を確かめる"
             "こと)";
    case LoginFailure::kTimedOut:
      return "原因:コントローラが時間内に応答しなかった。("
             "電源、ネットワーク、ファイアウォールを確か"
             "めること)";
    case LoginFailure::kHostKeyRefused:
      return "原因:ホスト鍵を確かめられなかったため、パスワードを送らなかった。(known_hosts_for_k."
             "txtと前のERRORを確かめること)";
    case LoginFailure::kPasswordRefused:
      return "原因:コントローラがユーザー名かパスワードを受け付けなかった。(watch_for_k.iniの"
             "user/passwordを確かめること)";
    case LoginFailure::kBrokenTransport:
      return "原因:コントローラのアドレスで応答した相手がSSHの手順に反するパケットを送ったため、"
             "パスワードを送らずに接続を切った。(そのアドレスに別の機器がいないか確かめること)";
    case LoginFailure::kOverMemoryBudget:
      return "原因:コントローラのアドレスで応答した相手が、セッションのメモリの上限を超えるデータを"
             "送ったため、パスワードを送らずに接続を切った。("
             "そのアドレスに別の機器がいないか確かめる"
             "こと)";
    case LoginFailure::kUnresolved:
      return "原因:コントローラのアドレスを名前解決できなかった。(GumIPaddress."
             "propertiesのアドレスと、"
             "名前ならその解決を確かめること)";
    case LoginFailure::kKeyExchangeFailed:
      return "原因:コントローラとの鍵交換に失敗した。(コントローラのSSHの設定を確かめること)";
    case LoginFailure::kNoCommonAlgorithm:  // the session says which kind (login_failure_cause)
    case LoginFailure::kNone:
    case LoginFailure::kOther:
      break;
  }
  return "";
}

std::string SshSession::login_failure_cause() const {
  return login_failure_ == LoginFailure::kNoCommonAlgorithm ? login_cause_
                                                            : login_failure_text(login_failure_);
}

std::string transport_fault_text(TransportFault fault) {
  switch (fault) {
    case TransportFault::kBroken:
      return "原因:ログインの後、コントローラとの通信がSSHの手順に反したか途切れたため、このコン"
             "トローラでの収集をやめた。(コントローラの状態とネットワークを確かめること)";
    case TransportFault::kOverMemoryBudget:
      return "原因:ログインの後、コントローラがセッションのメモリの上限を超えるデータを送ったため、"
             "このコントローラでの収集をやめた。(コントローラのファームウェアを確かめること)";
    case TransportFault::kNone:
      break;
  }
  return "";
}

// The values are taken in SshLimits' field order: inactivity, command, login, connect, memory.
SshLimits ssh_limits_from_environment() {
  return {limit_from_environment("ZIVO_SSH_INACTIVITY_LIMIT_MS", kInactivityLimitMs),
          limit_from_environment("ZIVO_SSH_COMMAND_TIME_LIMIT_MS", kRemoteCommandTimeLimitMs),
          limit_from_environment("ZIVO_SSH_LOGIN_LIMIT_MS", kLoginTimeLimitMs),
          limit_from_environment("ZIVO_SSH_CONNECT_LIMIT_MS", kConnectLimitMs),
          limit_from_environment("ZIVO_SSH_SESSION_MEMORY_LIMIT_MB", kSessionMemoryBoundMb)};
}

SshSession::SshSession(const std::string& host_address, const std::string& user_name,
                       const std::string& user_password, const SshLimits& limits)
    : host_(host_address),
      user_(user_name),
      password_(user_password),
      limits_(limits),
      handles_(std::make_unique<SshHandles>()) {}

// The session is freed before libssh2_exit, and library_started is set only after libssh2_init
// succeeded, so exit runs only to match a successful init.
SshSession::~SshSession() {
  disconnect();
  if (handles_->library_started) {
    libssh2_exit();
  }
}

int ssh2_connect(SshSession& ssh) {
  return ssh.connect();
}

void ssh2_disconnect(SshSession& ssh) {
  ssh.disconnect();
}

int SshSession::connect() {
  SshHandles& handles = *handles_;
  // Starts as kOther, so a failure that names no better cause reports that; only full success sets
  // kNone.
  login_failure_ = LoginFailure::kOther;
  int startup = platform().network_startup();
  log_startup_error(startup);
  // A failed network start-up is logged but connect goes on, and network_started records whether a
  // cleanup is owed.
  handles.network_started = startup == 0;
  int rc = libssh2_init(0);
  if (rc != 0) {
    // Nothing of the library's is open yet: only the network start-up is ended, without a word.
    log_ssh(ERROR, text("libssh2 initialization failed (", rc, ")"));
    end_network(handles);
    return 1;
  }
  handles.library_started = true;
  std::unique_ptr<ResolvedAddresses> addresses;
  // connect_ms bounds name resolution as well as each connection attempt.
  int error = platform().resolve(host_, std::to_string(kSshPort), limits_.connect_ms, addresses);
  if (error != 0) {
    log_ssh(ERROR, text("getaddrinfo error : ", error));
    log_ssh(ERROR, text("getaddrinfo error : ", host_, ":", kSshPort));
    login_failure_ = LoginFailure::kUnresolved;
    return connect_failed();
  }
  bool connected = connect_first_candidate(*addresses);
  // The socket does not need the addresses once one has connected or all have failed.
  addresses.reset();  // freeaddrinfo
  if (!connected) {
    log_ssh(DEBUG, "Retern for Next IP Connect");
    return connect_failed();
  }
  log_ssh(DEBUG, "connect成功！");
  if (!open_session()) {
    return connect_failed();
  }
  login_failure_ = LoginFailure::kNone;
  return 0;
}

// Each step checks what is still open, so a second call, or the destructor after ssh2_disconnect,
// releases nothing twice.
void SshSession::disconnect() {
  SshHandles& handles = *handles_;
  if (handles.session != nullptr) {
    end_session(handles, "Normal Shutdown");
  }
  if (handles.sock != kInvalidSocket) {
    close_sock(handles);
  }
  end_network(handles);
}
