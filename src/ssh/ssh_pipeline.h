// Several remote commands in flight on one session: while the oldest command's output is read,
// the channels of the next ones are opened and their commands started, so that a list of short
// commands does not pay one round trip after another. Results are taken strictly in order.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ssh/ssh_session.h"

// How many commands are in flight at the most: measured with bench.sh (1, 2, 4, 8: the gain
// flattens at 8), and below OpenSSH's default of 10 sessions per connection.
constexpr size_t kPipelineDepth = 8;

// Why a remote command did not give its exit status, beside the result that the log prints.
enum class ExecFailure {
  kNone,             // it ran to its end: the result is its exit status
  kNoChannel,        // no channel could be opened (result 1)
  kBrokenTransport,  // the session's transport cannot carry another command (result 1 or 127)
  kTimeLimit,        // it ran past the session's command time limit and was ended (127); another
                     // attempt on the same controller would only take as long again
  kNoStatus,         // it could not be started, its output not read, or no status came (127)
};

// Takes a command's standard output as it arrives; false stops the reading (a read failure).
using OutputSink = std::function<bool(const char* data, size_t size)>;

class CommandPipeline {
 public:
  explicit CommandPipeline(SshSession& ssh, size_t depth = kPipelineDepth);
  ~CommandPipeline();
  CommandPipeline(const CommandPipeline&) = delete;
  CommandPipeline& operator=(const CommandPipeline&) = delete;

  // True when another command may be queued.
  bool has_room() const;
  // Queues a command behind those in flight.
  void start(const std::string& command);
  // Queues a command before those in flight: a command tried again keeps its place in the order
  // of results, and those behind it are neither dropped nor sent again.
  void start_first(const std::string& command);
  // Runs the oldest command to its end, its output to sink, and takes it from the queue. As
  // ssh2_exec: the remote exit status; 1 when no channel could be opened; 127 when the close
  // failed, a signal ended the command, the output could not be read (or sink refused it) or the
  // time limit ended it. last_failure() says which.
  int finish_oldest(const OutputSink& sink);
  ExecFailure last_failure() const { return last_failure_; }
  // Ends the commands still queued without their results.
  void abandon_rest();

  struct Slot;

 private:
  struct Patience;
  enum class ReadEnd;

  // The steps of finish_oldest, each on the oldest command.
  int run_oldest(const OutputSink& sink);
  bool wait_on(Patience& patience, bool progressed);
  bool open_oldest(Patience& patience);
  bool start_oldest(Patience& patience);
  ReadEnd read_oldest(Patience& patience, const OutputSink& sink, long long& byte_count);
  std::optional<int> close_oldest(const Patience& patience, long long byte_count, bool ended);
  // Notes the failure (a broken transport whatever it was, where the session's is) and answers
  // result.
  int failed(ExecFailure failure, int result);
  bool advance_others();
  // True when a command behind the oldest holds a channel.
  bool others_hold_channels() const;
  bool wait_for_socket(long long deadline_ms);
  // Marks the session's transport broken when a libssh2 result says that it is.
  void note_result(int rc);

  SshSession& ssh_;
  size_t depth_;
  std::deque<std::unique_ptr<Slot>> slots_;
  ExecFailure last_failure_ = ExecFailure::kNone;
};
