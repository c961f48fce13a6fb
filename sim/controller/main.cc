// zivo_controller_sim: a simulated disk-array controller. An SSH-2 server on one loopback address
// and port 20522 that takes password logins and answers "exec" requests as the array's raidcom
// would, with faults to inject. Each connection is served by a child process.
//
//   zivo_controller_sim --address 127.0.1.1 [--port 20522] [--serial 412345] [--data DIR]
//       [--user U] [--password P] [--ldevs 12288,12289] [--crlf] [--refuse-login] [--silent]
//       [--exit-status N] [--exit-signal NAME] [--drop-after BYTES] [--fault-command TEXT]
//       [--fail-first N] [--slow-first MS] [--max-channels N] [--stderr BYTES]
//       [--endless] [--trickle] [--command-log FILE] [--ciphers LIST] [--host-key FILE]
//       [--no-status-after BYTES] [--newline-flood] [--status-after-eof MS]
//       [--ciphers-to-client LIST] [--forge-etm-padding MAC] [--drop-syns] [--flood-before-kex]
//       [--kex LIST] [--macs LIST] [--host-key-algorithms LIST]
//
// With --newline-flood it is no SSH server at all: every connection gets "\r\n" as fast as the
// client takes it, and never a version line. With --forge-etm-padding MAC it is a hostile server
// of its own (raw_servers.h): a real key exchange, then a packet whose padding reaches past its
// end under a valid MAC. With --drop-syns it never answers the TCP handshake; with
// --flood-before-kex it sends packets of an unknown type before any key is agreed (raw_servers.h).
//
// With --no-status-after BYTES a faulty command's answer is cut after BYTES and its channel closed
// without an exit status. With --status-after-eof MS every command's end of output comes first and
// its exit status MS later, as an OpenSSH server sends them when the command exits after closing
// its output; a client that closes the channel meanwhile gets no status, as from that server.
//
// The exit-status, exit-signal and drop-after faults hit the commands that hold the text of
// --fault-command (every command without it); with --fail-first N only the first N of them in
// each connection, which then end with --exit-status (1 unless given).
//
// With --endless the faulty commands answer without end, as fast as the client takes it; with
// --trickle, 16 bytes a second without end. Either stops when the client closes the channel.
//
// A controller keeps its host key in a file, made on its first start: --host-key FILE, else
// DIR/host_key_ADDRESS of --data DIR (a new key at every start without either). Another key file
// for the same address makes an impostor. --host-key may be given once for each key type
// (files made beforehand with ssh-keygen): the controller then shows whichever type the client
// prefers, as a server with several host keys does.
//
// With --ciphers LIST the server offers only those ciphers (an older controller's
// "aes128-ctr,aes256-ctr", say); with --ciphers-to-client LIST, those for what it sends, so that
// the two directions may use ciphers of different kinds. --kex, --macs and --host-key-algorithms
// LIST restrict the key exchanges, MACs and host-key algorithms alike: an older controller offers
// "diffie-hellman-group14-sha1", "aes128-cbc", "hmac-sha1" and "ssh-rsa" (with an RSA key).
//
// With --command-log FILE every command that arrives is appended to FILE, one per line, and every
// password login attempt as "password login USER".
//
// With --stderr BYTES every command writes that many bytes to its standard error first.
// With --max-channels N a connection refuses a channel while N of its channels are open, as a
// controller that limits channels per session would.
//
// It prints "listening ADDRESS:PORT" when it accepts connections and runs until it is ended.
#include <arpa/inet.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controller/raidcom.h"
#include "controller/raw_servers.h"

namespace {

struct Options {
  std::string address;
  std::string port = "20522";
  std::string user = "maintenance";
  std::string password = "ctrl-upkeepstaff";
  ArrayModel model;
  bool crlf = false;
  bool refuse_login = false;
  bool silent = false;
  int exit_status = -1;  // -1: the command's own
  std::string exit_signal;
  long long drop_after = -1;
  long long no_status_after = -1;
  int status_after_eof_ms = -1;  // -1: the status before the end of output
  bool newline_flood = false;
  bool flood_before_kex = false;
  bool drop_syns = false;
  std::string fault_command;  // faults apply to commands holding this text (all when empty)
  int fail_first = -1;        // -1: every such command
  int slow_first_ms = 0;
  int max_channels = 0;  // 0: no limit
  long long stderr_bytes = 0;
  bool endless = false;
  bool trickle = false;
  std::string command_log;
  std::string ciphers;            // empty: libssh's own list
  std::string ciphers_to_client;  // empty: as ciphers
  std::string kex;                // each empty: libssh's own list
  std::string macs;
  std::string host_key_algorithms;
  std::string forged_etm_mac;     // set: the hostile server with this MAC
  std::vector<std::string> host_keys;
};

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr, "zivo_controller_sim: %s (see the comment at the top of main.cc)\n",
               problem);
  std::exit(2);
}

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    end = end == std::string::npos ? text.size() : end;
    items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage(("missing value of " + name).c_str());
      }
      return argv[++i];
    };
    if (name == "--address")
      options.address = value();
    else if (name == "--port")
      options.port = value();
    else if (name == "--user")
      options.user = value();
    else if (name == "--password")
      options.password = value();
    else if (name == "--serial")
      options.model.serial = value();
    else if (name == "--data")
      options.model.data_folder = value();
    else if (name == "--ldevs")
      options.model.pool_ldevs = split_list(value());
    else if (name == "--crlf")
      options.crlf = true;
    else if (name == "--refuse-login")
      options.refuse_login = true;
    else if (name == "--silent")
      options.silent = true;
    else if (name == "--exit-status")
      options.exit_status = std::atoi(value().c_str());
    else if (name == "--exit-signal")
      options.exit_signal = value();
    else if (name == "--drop-after")
      options.drop_after = std::atoll(value().c_str());
    else if (name == "--newline-flood")
      options.newline_flood = true;
    else if (name == "--flood-before-kex")
      options.flood_before_kex = true;
    else if (name == "--drop-syns")
      options.drop_syns = true;
    else if (name == "--no-status-after")
      options.no_status_after = std::atoll(value().c_str());
    else if (name == "--status-after-eof")
      options.status_after_eof_ms = std::atoi(value().c_str());
    else if (name == "--fault-command")
      options.fault_command = value();
    else if (name == "--fail-first")
      options.fail_first = std::atoi(value().c_str());
    else if (name == "--slow-first")
      options.slow_first_ms = std::atoi(value().c_str());
    else if (name == "--stderr")
      options.stderr_bytes = std::atoll(value().c_str());
    else if (name == "--host-key")
      options.host_keys.push_back(value());
    else if (name == "--ciphers")
      options.ciphers = value();
    else if (name == "--ciphers-to-client")
      options.ciphers_to_client = value();
    else if (name == "--kex")
      options.kex = value();
    else if (name == "--macs")
      options.macs = value();
    else if (name == "--host-key-algorithms")
      options.host_key_algorithms = value();
    else if (name == "--forge-etm-padding")
      options.forged_etm_mac = value();
    else if (name == "--command-log")
      options.command_log = value();
    else if (name == "--endless")
      options.endless = true;
    else if (name == "--trickle")
      options.trickle = true;
    else if (name == "--max-channels")
      options.max_channels = std::atoi(value().c_str());
    else
      usage(("unknown option " + name).c_str());
  }
  // The simulator only ever listens on the loopback network.
  if (options.address.rfind("127.", 0) != 0) {
    usage("--address must be in 127.0.0.0/8");
  }
  if (options.fail_first >= 0 && options.exit_status < 0) {
    options.exit_status = 1;
  }
  return options;
}

// Sends an answer in chunks as it is read, LF as CR LF with --crlf; a connection that is to drop
// after so many bytes ends the process there, an answer to be cut after so many bytes ends there.
class AnswerSender {
 public:
  AnswerSender(ssh_session session, ssh_channel channel, bool crlf, long long drop_after,
               long long cut_after)
      : session_(session),
        channel_(channel),
        crlf_(crlf),
        drop_after_(drop_after),
        cut_after_(cut_after) {}

  bool send(const char* data, size_t length) {
    if (!crlf_) {
      return write(data, length);
    }
    std::string converted;
    converted.reserve(length + length / 8);
    for (size_t i = 0; i < length; ++i) {
      if (data[i] == '\n') {
        converted += '\r';
      }
      converted += data[i];
    }
    return write(converted.data(), converted.size());
  }

  bool send_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> buffer(64 * 1024);
    while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
           file.gcount() > 0) {
      if (!send(buffer.data(), static_cast<size_t>(file.gcount()))) {
        return false;
      }
    }
    return true;
  }

  // The connection drops in the middle of the output.
  [[noreturn]] void drop() {
    ssh_blocking_flush(session_, 5000);
    _exit(0);
  }

 private:
  bool write(const char* data, size_t length) {
    size_t written = 0;
    while (written < length) {
      size_t chunk = std::min<size_t>(length - written, 32768);
      if (drop_after_ >= 0) {
        if (sent_ >= drop_after_) {
          drop();
        }
        chunk = std::min<size_t>(chunk, static_cast<size_t>(drop_after_ - sent_));
      }
      if (cut_after_ >= 0) {
        if (sent_ >= cut_after_) {
          return false;
        }
        chunk = std::min<size_t>(chunk, static_cast<size_t>(cut_after_ - sent_));
      }
      int rc = ssh_channel_write(channel_, data + written, static_cast<uint32_t>(chunk));
      if (rc == SSH_ERROR) {
        return false;
      }
      written += static_cast<size_t>(rc);
      sent_ += rc;
    }
    return true;
  }

  ssh_session session_;
  ssh_channel channel_;
  bool crlf_;
  long long drop_after_;  // -1: never
  long long cut_after_;   // -1: never
  long long sent_ = 0;
};

// An answer that never ends, until the client closes the channel (or the connection goes).
void send_without_end(AnswerSender& sender, ssh_channel channel, bool trickle) {
  const std::string line = trickle ? "trickling data\n" : std::string(63, 'e') + "\n";
  while (ssh_channel_is_open(channel) && !ssh_channel_is_eof(channel)) {
    if (!sender.send(line.data(), line.size())) {
      return;
    }
    if (trickle) {
      ssh_channel_poll_timeout(channel, 1000, 0);  // a second, taking what the client sends
    }
  }
}

// The state of one connection that the faults count on.
struct Progress {
  bool first = true;
  int faults = 0;  // commands hit by a fault so far
};

// Waits MS after the end of the output, as a server waits for the command to exit: true when the
// client closed the channel meanwhile.
bool closed_by_client_within(ssh_channel channel, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    ssh_channel_poll_timeout(channel, 10, 0);
    if (ssh_channel_is_closed(channel)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void run_exec(ssh_session session, ssh_channel channel, const std::string& command,
              const Options& options, Progress& progress) {
  if (progress.first && options.slow_first_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options.slow_first_ms));
  }
  progress.first = false;
  if (!options.command_log.empty()) {
    std::ofstream(options.command_log, std::ios::app) << command << '\n';
  }
  RaidcomAnswer answer = answer_raidcom(command, options.model);
  bool faulty = command.find(options.fault_command) != std::string::npos &&
                (options.fail_first < 0 || progress.faults < options.fail_first);
  progress.faults += faulty;
  std::string noise(static_cast<size_t>(std::min(options.stderr_bytes, 1LL << 30)), 'e');
  for (size_t sent = 0; sent < noise.size();) {
    int rc = ssh_channel_write_stderr(
        channel, noise.data() + sent,
        static_cast<uint32_t>(std::min<size_t>(noise.size() - sent, 32768)));
    if (rc == SSH_ERROR) {
      break;
    }
    sent += static_cast<size_t>(rc);
  }
  AnswerSender sender(session, channel, options.crlf, faulty ? options.drop_after : -1,
                      faulty ? options.no_status_after : -1);
  if (faulty && (options.endless || options.trickle)) {
    send_without_end(sender, channel, options.trickle);
  } else if (answer.file.empty()) {
    sender.send(answer.output.data(), answer.output.size());
  } else {
    sender.send_file(answer.file);
  }
  if (faulty && options.drop_after >= 0) {
    sender.drop();
  }
  if (options.status_after_eof_ms >= 0) {
    ssh_channel_send_eof(channel);
    if (closed_by_client_within(channel, options.status_after_eof_ms)) {
      ssh_channel_close(channel);  // as OpenSSH's server does: no status on a closed channel
      return;
    }
  }
  if (faulty && options.no_status_after >= 0) {
    // Closed without a word of how the command ended.
  } else if (faulty && !options.exit_signal.empty()) {
    ssh_channel_request_send_exit_signal(channel, options.exit_signal.c_str(), 0, "killed", "");
  } else {
    int status = faulty && options.exit_status >= 0 ? options.exit_status : answer.status;
    ssh_channel_request_send_exit_status(channel, status);
  }
  if (options.status_after_eof_ms < 0) {
    ssh_channel_send_eof(channel);
  }
  ssh_channel_close(channel);
}

// One client connection: what the server callbacks learn, acted upon by the connection's loop.
struct Connection {
  const Options* options = nullptr;
  ssh_session session = nullptr;
  bool authenticated = false;
  std::vector<ssh_channel> channels;
  int open_channels = 0;                                     // opened and not yet answered
  std::vector<std::pair<ssh_channel, std::string>> pending;  // exec requests to answer
  ssh_channel_callbacks_struct channel_callbacks{};
};

int on_password(ssh_session, const char* user, const char* password, void* userdata) {
  auto* connection = static_cast<Connection*>(userdata);
  const Options& options = *connection->options;
  if (!options.command_log.empty()) {
    std::ofstream(options.command_log, std::ios::app) << "password login " << user << '\n';
  }
  if (!options.refuse_login && options.user == user && options.password == password) {
    connection->authenticated = true;
    return SSH_AUTH_SUCCESS;
  }
  return SSH_AUTH_DENIED;
}

int on_exec(ssh_session, ssh_channel channel, const char* command, void* userdata) {
  static_cast<Connection*>(userdata)->pending.emplace_back(channel, command);
  return SSH_OK;
}

ssh_channel on_session_channel(ssh_session session, void* userdata) {
  auto* connection = static_cast<Connection*>(userdata);
  int limit = connection->options->max_channels;
  if (limit > 0 && connection->open_channels >= limit) {
    return nullptr;  // the open is refused
  }
  ++connection->open_channels;
  ssh_channel channel = ssh_channel_new(session);
  ssh_set_channel_callbacks(channel, &connection->channel_callbacks);
  connection->channels.push_back(channel);
  return channel;
}

void serve(ssh_session session, const Options& options) {
  Connection connection;
  connection.options = &options;
  connection.session = session;
  connection.channel_callbacks.userdata = &connection;
  connection.channel_callbacks.channel_exec_request_function = on_exec;
  ssh_callbacks_init(&connection.channel_callbacks);
  ssh_server_callbacks_struct callbacks{};
  callbacks.userdata = &connection;
  callbacks.auth_password_function = on_password;
  callbacks.channel_open_request_session_function = on_session_channel;
  ssh_callbacks_init(&callbacks);
  ssh_set_server_callbacks(session, &callbacks);
  ssh_set_auth_methods(session, SSH_AUTH_METHOD_PASSWORD);
  if (ssh_handle_key_exchange(session) != SSH_OK) {
    return;
  }
  ssh_event event = ssh_event_new();
  ssh_event_add_session(event, session);
  Progress progress;
  while (ssh_is_connected(session)) {
    if (ssh_event_dopoll(event, 100) == SSH_ERROR) {
      break;
    }
    while (connection.authenticated && options.silent) {
      pause();  // logged in, and never a word more
    }
    // Requests that arrive while an answer is being sent join the queue behind it.
    while (!connection.pending.empty()) {
      auto [channel, command] = connection.pending.front();
      connection.pending.erase(connection.pending.begin());
      run_exec(session, channel, command, options, progress);
      --connection.open_channels;
    }
  }
  ssh_event_free(event);
  for (ssh_channel channel : connection.channels) {
    ssh_channel_free(channel);
  }
}

// The controller's host key: from its file, or made and kept there (written whole under another
// name first, as two tests may start the same address at once).
ssh_key host_key(const std::string& file) {
  ssh_key key = nullptr;
  if (!file.empty() &&
      ssh_pki_import_privkey_file(file.c_str(), nullptr, nullptr, nullptr, &key) == SSH_OK) {
    return key;
  }
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
    usage("cannot make a host key");
  }
  if (!file.empty()) {
    std::string fresh = file + ".new." + std::to_string(getpid());
    if (ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, fresh.c_str()) == SSH_OK) {
      chmod(fresh.c_str(), 0600);
      std::rename(fresh.c_str(), file.c_str());
    }
  }
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  signal(SIGCHLD, SIG_IGN);  // children are reaped by the system
  if (options.newline_flood) {
    flood_with_newlines(options.address, options.port);
  }
  if (options.drop_syns) {
    drop_every_handshake(options.address, options.port);
  }
  if (options.flood_before_kex) {
    flood_before_key_exchange(options.address, options.port);
  }
  if (!options.forged_etm_mac.empty()) {
    serve_forged_etm_padding(options.address, options.port, options.forged_etm_mac);
  }
  std::vector<std::string> key_files = options.host_keys;
  if (key_files.empty()) {
    key_files.push_back(options.model.data_folder.empty()
                            ? ""
                            : options.model.data_folder + "/host_key_" + options.address);
  }
  ssh_bind bind = ssh_bind_new();
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDADDR, options.address.c_str());
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDPORT_STR, options.port.c_str());
  for (const std::string& file : key_files) {
    // The bind keeps one key of each type, and frees it with itself.
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, host_key(file));
  }
  if (!options.ciphers.empty()) {
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_CIPHERS_C_S, options.ciphers.c_str());
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_CIPHERS_S_C, options.ciphers.c_str());
  }
  if (!options.ciphers_to_client.empty()) {
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_CIPHERS_S_C, options.ciphers_to_client.c_str());
  }
  for (const auto& [option, list] : {std::pair{SSH_BIND_OPTIONS_KEY_EXCHANGE, &options.kex},
                                     {SSH_BIND_OPTIONS_HMAC_C_S, &options.macs},
                                     {SSH_BIND_OPTIONS_HMAC_S_C, &options.macs},
                                     {SSH_BIND_OPTIONS_HOSTKEY_ALGORITHMS,
                                      &options.host_key_algorithms}}) {
    if (!list->empty() && ssh_bind_options_set(bind, option, list->c_str()) != SSH_OK) {
      std::fprintf(stderr, "zivo_controller_sim: %s\n", ssh_get_error(bind));
      return 1;
    }
  }
  if (ssh_bind_listen(bind) != SSH_OK) {
    std::fprintf(stderr, "zivo_controller_sim: %s\n", ssh_get_error(bind));
    return 1;
  }
  std::printf("listening %s:%s\n", options.address.c_str(), options.port.c_str());
  std::fflush(stdout);
  for (;;) {
    ssh_session session = ssh_new();
    if (ssh_bind_accept(bind, session) != SSH_OK) {
      ssh_free(session);
      continue;
    }
    if (fork() == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // a connection ends with its simulator
      int on = 1;                        // answers go out at once, as a controller's would
      setsockopt(ssh_get_fd(session), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      ssh_bind_free(bind);
      serve(session, options);
      ssh_disconnect(session);
      ssh_free(session);
      _exit(0);
    }
    ssh_free(session);
  }
}
