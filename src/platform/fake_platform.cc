/*
 * A test platform. Commands answer from per-command scripted queues and are recorded in commands.
 * The hosts, listings, locks and folders named in its maps fail with a set error, and a host name
 * may resolve to several addresses at once. Time is now plus the pauses taken, which never sleep.
 * Lookups that no map overrides go to native_platform().
 */
#include "platform/fake_platform.h"

#include <cerrno>
#include <cstring>

namespace {

class FakePipe : public CommandPipe {
 public:
  FakePipe(std::string output, int status) : output_(std::move(output)), status_(status) {}

  // Works like fgets: at most size - 1 bytes, stopping after a '\n' that it keeps, always
  // terminated, and false once the output is used up. With size 4 and output "abcdef" it returns
  // "abc", then "def".
  bool read_line(char* buffer, int size) override {
    size_t length = 0;
    while (position_ < output_.size() && length + 1 < static_cast<size_t>(size)) {
      char c = output_[position_++];
      buffer[length++] = c;
      if (c == '\n') {
        break;
      }
    }
    buffer[length] = '\0';
    return length > 0;
  }

  int close() override { return status_; }

 private:
  std::string output_;
  size_t position_ = 0;
  int status_;
};

// The addresses of several resolutions, one after the other.
class JoinedAddresses : public ResolvedAddresses {
 public:
  void add(std::unique_ptr<ResolvedAddresses> part) {
    // Candidates are copied in the order of the parts, and each part is kept alongside for as long
    // as the joined result.
    candidates_.insert(candidates_.end(), part->candidates().begin(), part->candidates().end());
    parts_.push_back(std::move(part));
  }
  const std::vector<AddressCandidate>& candidates() const override { return candidates_; }

 private:
  std::vector<std::unique_ptr<ResolvedAddresses>> parts_;
  std::vector<AddressCandidate> candidates_;
};

}  // namespace

int FakePlatform::resolve(const std::string& host, const std::string& service,
                          std::unique_ptr<ResolvedAddresses>& result) {
  auto failing = failing_hosts.find(host);
  if (failing != failing_hosts.end()) {
    return failing->second;
  }
  auto several = host_addresses.find(host);
  // Hosts in no map resolve natively; hosts in host_addresses resolve each listed address in turn,
  // and the first failure returns its error with result left as it was.
  if (several == host_addresses.end()) {
    return native_platform().resolve(host, service, result);
  }
  auto joined = std::make_unique<JoinedAddresses>();
  for (const std::string& address : several->second) {
    std::unique_ptr<ResolvedAddresses> part;
    int error = native_platform().resolve(address, service, part);
    if (error != 0) {
      return error;
    }
    joined->add(std::move(part));
  }
  result = std::move(joined);
  return 0;
}

void FakePlatform::script(const std::string& command, std::string output, int status) {
  scripts_[command] = {{std::move(output), status, true}};
}

void FakePlatform::script_not_started(const std::string& command) {
  scripts_[command] = {{"", -1, false}};
}

void FakePlatform::script_then(const std::string& command, std::string output, int status) {
  scripts_[command].push_back({std::move(output), status, true});
}

// Every call is recorded in commands, scripted or not, and an unscripted command starts and ends 0
// with no output. The last queued result is never popped and repeats: script A then script_then B
// give A, B, B, and so on.
FakePlatform::CommandResult FakePlatform::next_result(const std::string& command) {
  commands.push_back(command);
  auto found = scripts_.find(command);
  if (found == scripts_.end()) {
    return {"", 0, true};
  }
  std::deque<CommandResult>& queue = found->second;
  CommandResult result = queue.front();
  if (queue.size() > 1) {
    queue.pop_front();
  }
  return result;
}

std::unique_ptr<CommandPipe> FakePlatform::open_pipe(const std::string& command) {
  CommandResult result = next_result(command);
  if (!result.started) {
    return nullptr;
  }
  return std::make_unique<FakePipe>(result.output, result.status);
}

int FakePlatform::run_system(const std::string& command) {
  CommandResult result = next_result(command);
  if (!result.started) {
    // Like a command that could not be started: -1 with errno set. A started one clears errno, so
    // a caller never reads a value left from earlier.
    errno = ENOENT;
    return -1;
  }
  errno = 0;
  return result.status;
}

int FakePlatform::find_files(const std::string& pattern,
                             const std::function<bool(const FolderEntry&)>& visit) {
  auto failing = failing_listings.find(pattern);
  if (failing != failing_listings.end()) {
    return failing->second;
  }
  return native_platform().find_files(pattern, visit);
}

int FakePlatform::lock_file(const std::string& path, std::unique_ptr<FileLock>& lock) {
  auto failing = failing_locks.find(path);
  if (failing != failing_locks.end()) {
    return failing->second;
  }
  return native_platform().lock_file(path, lock);
}

int FakePlatform::make_folder(const std::string& path) {
  if (failing_folders.count(path) != 0) {
    // Set so that a caller reading errno after -1 finds a reason, as it would after a native
    // failure.
    errno = EACCES;
    return -1;
  }
  return native_platform().make_folder(path);
}

int FakePlatform::stat_path(const std::string& path) {
  return native_platform().stat_path(path);
}

int FakePlatform::remove_file(const std::string& path) {
  return native_platform().remove_file(path);
}

bool FakePlatform::module_file_name(std::string& path, unsigned long& error) {
  if (module_error != 0) {
    error = module_error;
    return false;
  }
  path = module_path;
  return true;
}

bool FakePlatform::local_time(std::tm& out) {
  if (clock_broken) {
    return false;
  }
  std::tm moment = now;
  moment.tm_sec += static_cast<int>(elapsed_ms_ / 1000);
  // -1 lets mktime choose daylight saving itself. tm_sec grows by whole seconds only, so 1500 ms
  // of pauses add 1. For example, 23:59:50 with 15000 ms paused normalizes to 00:00:05 of the next
  // day.
  moment.tm_isdst = -1;
  std::mktime(&moment);  // carries the seconds into minutes, hours and days
  out = moment;
  return true;
}

void FakePlatform::pause(unsigned milliseconds) {
  pauses.push_back(milliseconds);
  elapsed_ms_ += milliseconds;
}

std::optional<std::string> FakePlatform::get_env(const std::string& name) {
  auto found = environment.find(name);
  return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
}
