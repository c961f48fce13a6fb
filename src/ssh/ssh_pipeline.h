// Several remote commands in flight on one session: while the oldest command's output is read,
// the channels of the next ones are opened and their commands started, so that a list of short
// commands does not pay one round trip after another. Results are taken strictly in order.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "ssh/ssh_session.h"

// How many commands are in flight at the most: measured with bench.sh (1, 2, 4, 8: the gain
// flattens at 8), and below OpenSSH's default of 10 sessions per connection.
constexpr size_t kPipelineDepth = 8;

// The result of a command still running at the session's command time limit: it was ended, and
// another attempt on the same controller would only take as long again.
constexpr int kCommandTimedOutRemotely = -2;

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
  // failed, a signal ended the command or the output could not be read (or sink refused it);
  // kCommandTimedOutRemotely at the time limit. After a failure, the session's transport_fault()
  // tells whether it can carry another command.
  int finish_oldest(const OutputSink& sink);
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
  int close_oldest(const Patience& patience, long long byte_count, bool ended);
  bool advance_others();
  // True when a command behind the oldest holds a channel.
  bool others_hold_channels() const;
  bool wait_for_socket(long long deadline_ms);
  // Marks the session's transport broken when a libssh2 result says that it is.
  void note_result(int rc);

  SshSession& ssh_;
  size_t depth_;
  std::deque<std::unique_ptr<Slot>> slots_;
};
