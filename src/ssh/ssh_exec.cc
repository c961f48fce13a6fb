#include "ssh/ssh_exec.h"

#include <chrono>
#include <cstring>

#include "log/log.h"
#include "platform/platform.h"
#include "ssh/ssh_handles.h"

namespace {

constexpr unsigned kWindowSize = 2 * 1024 * 1024;
constexpr unsigned kPacketSize = 32768;
constexpr int kFailedExitCode = 127;

// Reads stream 0 to its end into exec_output; false on a read error.
bool read_output(LIBSSH2_CHANNEL* channel, std::string& exec_output, long long& byte_count) {
  char buffer[4096];
  for (;;) {
    ssize_t rc = libssh2_channel_read_ex(channel, 0, buffer, sizeof buffer);
    if (rc == 0) {
      return true;
    }
    if (rc < 0) {
      log_ssh(ERROR, text("libssh2_channel_read Error:", rc));
      return false;
    }
    if (exec_output.size() + static_cast<size_t>(rc) > kMaxRemoteOutput) {
      log_ssh(ERROR, text("libssh2_channel_read Error: output over ", kMaxRemoteOutput, " bytes"));
      return false;
    }
    exec_output.append(buffer, static_cast<size_t>(rc));
    byte_count += rc;
  }
}

// Closes the channel and gives the command's exit code.
int close_channel(LIBSSH2_SESSION* session, LIBSSH2_CHANNEL* channel, long long byte_count) {
  int rc = libssh2_channel_close(channel);
  if (rc != 0) {
    log_ssh(ERROR, text("libssh2_channel_close Error:", rc));
    return kFailedExitCode;
  }
  char* signal = nullptr;
  rc = libssh2_channel_get_exit_signal(channel, &signal, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
  if (rc != 0) {
    log_ssh(ERROR, text("libssh2_channel_get_exit_signal Error:", rc));
  }
  if (signal != nullptr) {
    log_ssh(ERROR, std::string("Got signal: ") + signal);
    libssh2_free(session, signal);
    return kFailedExitCode;
  }
  int exit_code = libssh2_channel_get_exit_status(channel);
  log_ssh(TRACE, text("EXIT: ", exit_code, " bytecount:", byte_count));
  return exit_code;
}

// Opens a session channel, waiting for the controller at most the session's inactivity limit.
// The wait is the program's own: libssh2 1.10 can crash when its blocking channel open runs into
// its time limit, so the open runs in non-blocking mode.
LIBSSH2_CHANNEL* open_channel(SshSession& ssh) {
  SshSession::Handles& handles = ssh.handles();
  // The session's own calls keep to the same limit.
  libssh2_session_set_timeout(handles.session, ssh.inactivity_limit_ms);
  libssh2_session_set_blocking(handles.session, 0);
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(ssh.inactivity_limit_ms);
  LIBSSH2_CHANNEL* channel = nullptr;
  for (;;) {
    channel = libssh2_channel_open_ex(handles.session, "session", 7, kWindowSize, kPacketSize,
                                      nullptr, 0);
    if (channel != nullptr || libssh2_session_last_errno(handles.session) != LIBSSH2_ERROR_EAGAIN) {
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    int directions = libssh2_session_block_directions(handles.session);
    if (left.count() <= 0 ||
        platform().wait_socket(handles.sock, (directions & LIBSSH2_SESSION_BLOCK_INBOUND) != 0,
                               (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0,
                               static_cast<unsigned>(left.count())) != 1) {
      break;
    }
  }
  libssh2_session_set_blocking(handles.session, 1);
  return channel;
}

}  // namespace

int ssh2_exec(SshSession& ssh, const char* command, std::string& exec_output) {
  exec_output.clear();
  long long byte_count = 0;
  bool read_failed = false;
  LIBSSH2_CHANNEL* channel = open_channel(ssh);
  if (channel == nullptr) {
    log_ssh(ERROR, "libssh2_channel_open_session Error: channel == NULL");
    return 1;
  }
  int rc = libssh2_channel_process_startup(channel, "exec", 4, command,
                                           static_cast<unsigned>(std::strlen(command)));
  if (rc != 0) {
    log_ssh(ERROR, text("libssh2_channel_exec Error:", rc));
  } else {
    read_failed = !read_output(channel, exec_output, byte_count);
  }
  int exit_code = close_channel(ssh.handles().session, channel, byte_count);
  log_ssh(DEBUG, text("libssh2_channel_free:", libssh2_channel_free(channel)));
  log_ssh(TRACE, "ssh2_exec done");
  if (read_failed) {
    log_ssh(ERROR, text("libssh2_channel_get_exit_status:", exit_code));
    exit_code = kFailedExitCode;
  }
  return exit_code;
}
