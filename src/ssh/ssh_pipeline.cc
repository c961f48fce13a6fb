#include "ssh/ssh_pipeline.h"

#include <libssh2.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "log/log.h"
#include "log/printable_text.h"
#include "platform/platform.h"
#include "ssh/ssh_handles.h"

namespace {

constexpr unsigned kWindowSize = 2 * 1024 * 1024;
constexpr unsigned kPacketSize = 32768;
constexpr int kFailedExitCode = 127;
constexpr size_t kReadSize = 64 * 1024;
// The longest single wait on the socket. libssh2 may have taken a packet for one channel off the
// socket while serving another, so a wait never lasts long before every channel looks again.
constexpr long long kWaitSliceMs = 10;

}  // namespace

struct CommandPipeline::Slot {
  enum class State { kQueued, kOpening, kStarting, kRunning };
  std::string command;
  State state = State::kQueued;
  LIBSSH2_CHANNEL* channel = nullptr;
};

namespace {

using Slot = CommandPipeline::Slot;

enum class Step { kDone, kWaiting, kFailed };

Step open_step(LIBSSH2_SESSION* session, Slot& slot) {
  slot.channel =
      libssh2_channel_open_ex(session, "session", 7, kWindowSize, kPacketSize, nullptr, 0);
  if (slot.channel != nullptr) {
    // What a command writes to its standard error is dropped as it arrives, so that it never
    // holds up the channel (an output is standard output only).
    libssh2_channel_handle_extended_data2(slot.channel, LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);
    slot.state = Slot::State::kStarting;
    return Step::kDone;
  }
  if (libssh2_session_last_errno(session) == LIBSSH2_ERROR_EAGAIN) {
    slot.state = Slot::State::kOpening;
    return Step::kWaiting;
  }
  slot.state = Slot::State::kQueued;
  return Step::kFailed;
}

Step start_step(Slot& slot, int& rc) {
  rc = libssh2_channel_process_startup(slot.channel, "exec", 4, slot.command.data(),
                                       static_cast<unsigned>(slot.command.size()));
  if (rc == 0) {
    slot.state = Slot::State::kRunning;
    return Step::kDone;
  }
  return rc == LIBSSH2_ERROR_EAGAIN ? Step::kWaiting : Step::kFailed;
}

}  // namespace

CommandPipeline::CommandPipeline(SshSession& ssh, size_t depth)
    : ssh_(ssh), depth_(std::max<size_t>(depth, 1)) {
  // The session's own time limit was set when it opened; the pipeline waits on the socket itself.
  libssh2_session_set_blocking(ssh_.handles().session, 0);
}

CommandPipeline::~CommandPipeline() {
  abandon_rest();
  libssh2_session_set_blocking(ssh_.handles().session, 1);
}

bool CommandPipeline::others_hold_channels() const {
  return std::any_of(slots_.begin() + 1, slots_.end(),
                     [](const std::unique_ptr<Slot>& slot) { return slot->channel != nullptr; });
}

bool CommandPipeline::has_room() const {
  return slots_.size() < depth_;
}

void CommandPipeline::start(const std::string& command) {
  auto slot = std::make_unique<Slot>();
  slot->command = command;
  slots_.push_back(std::move(slot));
  advance_others();
}

void CommandPipeline::start_first(const std::string& command) {
  auto slot = std::make_unique<Slot>();
  slot->command = command;
  slots_.push_front(std::move(slot));
}

// Waits until the socket may have something for a channel, or a slice has passed; false once
// the deadline has passed.
bool CommandPipeline::wait_for_socket(long long deadline_ms) {
  long long left = deadline_ms - steady_ms();
  if (left <= 0) {
    return false;
  }
  SshHandles& handles = ssh_.handles();
  int directions = libssh2_session_block_directions(handles.session);
  platform().wait_socket(handles.sock, true, (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0,
                         static_cast<unsigned>(std::min(left, kWaitSliceMs)));
  return true;
}

namespace {

// Repeats a non-blocking libssh2 call until it no longer asks to be called again, waiting for
// the socket in between; LIBSSH2_ERROR_TIMEOUT at the deadline.
template <typename Call>
int until_done(const Call& call, const std::function<bool()>& wait) {
  for (;;) {
    int rc = call();
    if (rc != LIBSSH2_ERROR_EAGAIN) {
      return rc;
    }
    if (!wait()) {
      return LIBSSH2_ERROR_TIMEOUT;
    }
  }
}

}  // namespace

// One step for each command behind the oldest: opening channels in queue order, one at a time,
// and starting their commands. True when any of them got further.
bool CommandPipeline::advance_others() {
  LIBSSH2_SESSION* session = ssh_.handles().session;
  bool progressed = false;
  for (size_t i = 1; i < slots_.size(); ++i) {
    Slot& slot = *slots_[i];
    if (slots_[i - 1]->state <= Slot::State::kOpening) {
      break;  // channels open in order, one at a time
    }
    if (slot.state <= Slot::State::kOpening) {
      Step step = open_step(session, slot);
      if (step == Step::kFailed) {
        // The controller takes no more channels at once: go on with those it took.
        depth_ = std::max<size_t>(1, i);
        break;
      }
      progressed |= step == Step::kDone;
    }
    if (slot.state == Slot::State::kStarting) {
      int rc = 0;
      Step step = start_step(slot, rc);
      if (step == Step::kFailed) {
        // Started again, with its messages, when it is the oldest.
        until_done([&] { return libssh2_channel_free(slot.channel); },
                   [&] { return wait_for_socket(steady_ms() + ssh_.limits().inactivity_ms); });
        slot.channel = nullptr;
        slot.state = Slot::State::kQueued;
        depth_ = std::max<size_t>(1, i);
        break;
      }
      progressed |= step == Step::kDone;
    }
  }
  return progressed;
}

// The inactivity clock of the oldest command: any command in flight that gets further winds it
// up again.
struct CommandPipeline::Patience {
  long long deadline;
  int idle = 0;
};

// How the reading of the oldest command's output ended.
enum class CommandPipeline::ReadEnd { kEnded, kFailed, kTimedOut };

// Lets the other commands get on while the oldest waits; false once the controller has been
// silent for the inactivity limit.
bool CommandPipeline::wait_on(Patience& patience, bool progressed) {
  progressed |= advance_others();
  if (progressed) {
    patience.deadline = steady_ms() + ssh_.limits().inactivity_ms;
    patience.idle = 0;
    return true;
  }
  return ++patience.idle < 2 || wait_for_socket(patience.deadline);
}

bool CommandPipeline::open_oldest(Patience& patience) {
  Slot& head = *slots_.front();
  LIBSSH2_SESSION* session = ssh_.handles().session;
  while (head.state <= Slot::State::kOpening) {
    Step step = open_step(session, head);
    // A command tried again goes before those in flight; a controller that takes few channels at
    // once may refuse it until one of them is done, so it asks again, within the inactivity limit.
    if (step == Step::kFailed && others_hold_channels() &&
        libssh2_session_last_errno(session) == LIBSSH2_ERROR_CHANNEL_FAILURE) {
      step = Step::kWaiting;
    }
    if (step == Step::kFailed || (step == Step::kWaiting && !wait_on(patience, false))) {
      note_result(libssh2_session_last_errno(session));
      log_ssh(ERROR, "libssh2_channel_open_session Error: channel == NULL");
      return false;
    }
  }
  return true;
}

bool CommandPipeline::start_oldest(Patience& patience) {
  Slot& head = *slots_.front();
  int rc = 0;
  while (head.state == Slot::State::kStarting) {
    Step step = start_step(head, rc);
    if (step == Step::kFailed) {
      break;
    }
    if (step == Step::kWaiting && !wait_on(patience, false)) {
      rc = LIBSSH2_ERROR_TIMEOUT;
      break;
    }
  }
  if (head.state != Slot::State::kRunning) {
    note_result(rc);
    log_ssh(ERROR, text("libssh2_channel_exec Error:", rc));
    return false;
  }
  return true;
}

CommandPipeline::ReadEnd CommandPipeline::read_oldest(Patience& patience, const OutputSink& sink,
                                                      long long& byte_count) {
  Slot& head = *slots_.front();
  long long time_limit = steady_ms() + ssh_.limits().command_ms;
  std::vector<char> buffer(kReadSize);
  for (;;) {
    if (steady_ms() >= time_limit) {
      log_ssh(ERROR, text("リモートコマンドが制限時間(", ssh_.limits().command_ms / 1000,
                          "秒)内に終わらなかったため、中断した。(", head.command, ")"));
      return ReadEnd::kTimedOut;
    }
    ssize_t got = libssh2_channel_read_ex(head.channel, 0, buffer.data(), buffer.size());
    if (got > 0) {
      byte_count += got;
      if (!sink(buffer.data(), static_cast<size_t>(got))) {
        return ReadEnd::kFailed;
      }
      wait_on(patience, true);
    } else if (got == 0) {
      return ReadEnd::kEnded;  // the command's output is at its end
    } else if (got != LIBSSH2_ERROR_EAGAIN) {
      note_result(static_cast<int>(got));
      log_ssh(ERROR, text("libssh2_channel_read Error:", got));
      return ReadEnd::kFailed;
    } else if (!wait_on(patience, false)) {
      log_ssh(ERROR, text("libssh2_channel_read Error:", LIBSSH2_ERROR_TIMEOUT));
      return ReadEnd::kFailed;
    }
  }
}

// Closes and frees the oldest command's channel: the command's exit status, or nothing when the
// close failed, a signal ended it or no exit status arrived (an ERROR says so when the
// output had come to its end, where a status belongs). After the end of the output the status,
// or else the peer's close, is awaited first: a server may send the status after the end of the
// output (OpenSSH's does, once the command has exited), and a close of ours sent before it would
// lose it; once it is there, the channel closes at once.
std::optional<int> CommandPipeline::close_oldest(const Patience& patience, long long byte_count,
                                                 bool ended) {
  Slot& head = *slots_.front();
  LIBSSH2_SESSION* session = ssh_.handles().session;
  auto socket_wait = [&] { return wait_for_socket(patience.deadline); };
  auto status_or_close = [&] {
    return libssh2_channel_has_exit_status(head.channel) != 0
               ? 0
               : libssh2_channel_wait_closed(head.channel);
  };
  std::optional<int> exit_code;
  int rc = ended ? until_done(status_or_close, socket_wait) : 0;
  if (rc == 0) {
    rc = until_done([&] { return libssh2_channel_close(head.channel); }, socket_wait);
  }
  if (rc != 0) {
    note_result(rc);
    log_ssh(ERROR, text("libssh2_channel_close Error:", rc));
  } else {
    char* signal = nullptr;
    rc = libssh2_channel_get_exit_signal(head.channel, &signal, nullptr, nullptr, nullptr, nullptr,
                                         nullptr);
    if (rc != 0) {
      log_ssh(ERROR, text("libssh2_channel_get_exit_signal Error:", rc));
    }
    if (signal != nullptr) {
      log_ssh(ERROR, "Got signal: " + printable_text(signal));
      libssh2_free(session, signal);
    } else if (libssh2_channel_has_exit_status(head.channel) == 0) {
      // libssh2_channel_get_exit_status answers 0 for a status that never came.
      if (ended) {
        log_ssh(ERROR, "リモートコマンドの終了ステータスが届かないまま、チャネルが閉じられた。(" +
                           printable_text(head.command) + ")");
      }
    } else {
      exit_code = libssh2_channel_get_exit_status(head.channel);
      log_ssh(TRACE, text("EXIT: ", *exit_code, " bytecount:", byte_count));
    }
  }
  rc = until_done([&] { return libssh2_channel_free(head.channel); }, socket_wait);
  head.channel = nullptr;
  log_ssh(DEBUG, text("libssh2_channel_free:", rc));
  log_ssh(TRACE, "ssh2_exec done");
  return exit_code;
}

int CommandPipeline::failed(ExecFailure failure, int result) {
  last_failure_ =
      ssh_.transport_fault() != TransportFault::kNone ? ExecFailure::kBrokenTransport : failure;
  return result;
}

int CommandPipeline::run_oldest(const OutputSink& sink) {
  Patience patience{steady_ms() + ssh_.limits().inactivity_ms};
  if (!open_oldest(patience)) {
    return failed(ExecFailure::kNoChannel, 1);
  }
  // A command that never started has not succeeded, whatever status the channel shows.
  bool started = start_oldest(patience);
  long long byte_count = 0;
  ReadEnd end = started ? read_oldest(patience, sink, byte_count) : ReadEnd::kEnded;
  std::optional<int> status = close_oldest(patience, byte_count, started && end == ReadEnd::kEnded);
  if (end != ReadEnd::kEnded) {
    log_ssh(ERROR, text("libssh2_channel_get_exit_status:", status.value_or(kFailedExitCode)));
  }
  if (end == ReadEnd::kTimedOut) {
    return failed(ExecFailure::kTimeLimit, kFailedExitCode);
  }
  if (!started || end != ReadEnd::kEnded || !status) {
    return failed(ExecFailure::kNoStatus, kFailedExitCode);
  }
  last_failure_ = ExecFailure::kNone;
  return *status;
}

int CommandPipeline::finish_oldest(const OutputSink& sink) {
  int result = run_oldest(sink);
  slots_.pop_front();
  return result;
}

void CommandPipeline::note_result(int rc) {
  if (breaks_the_transport(rc)) {
    ssh_.handles().transport_broken = true;
  }
}

void CommandPipeline::abandon_rest() {
  // A transport that carries nothing more is not asked anything: the session's end frees the
  // channels.
  if (ssh_.transport_fault() != TransportFault::kNone) {
    slots_.clear();
    return;
  }
  // Each command in flight is taken to its end and its output dropped: a controller may answer a
  // channel's close only once its command is done, so nothing is cut short.
  LIBSSH2_SESSION* session = ssh_.handles().session;
  long long deadline = steady_ms() + ssh_.limits().inactivity_ms;
  auto socket_wait = [&] { return wait_for_socket(deadline); };
  std::vector<char> buffer(kReadSize);
  for (auto& slot : slots_) {
    if (slot->state == Slot::State::kOpening) {
      // A half-open channel is finished first, so that the session's state is whole.
      until_done(
          [&] { return open_step(session, *slot) == Step::kWaiting ? LIBSSH2_ERROR_EAGAIN : 0; },
          socket_wait);
    }
    if (slot->state == Slot::State::kStarting) {
      int rc = 0;
      until_done([&] { return start_step(*slot, rc) == Step::kWaiting ? LIBSSH2_ERROR_EAGAIN : 0; },
                 socket_wait);
    }
    if (slot->state == Slot::State::kRunning) {
      until_done(
          [&] {
            ssize_t got = libssh2_channel_read_ex(slot->channel, 0, buffer.data(), buffer.size());
            return got > 0 || got == LIBSSH2_ERROR_EAGAIN ? LIBSSH2_ERROR_EAGAIN : 0;
          },
          socket_wait);
    }
    if (slot->channel != nullptr) {
      until_done([&] { return libssh2_channel_close(slot->channel); }, socket_wait);
      until_done([&] { return libssh2_channel_free(slot->channel); }, socket_wait);
    }
  }
  slots_.clear();
}
