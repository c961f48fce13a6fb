/*
 * Stands in for the platform layer in tests. Calls that can be made to fail first look the path,
 * host or command up in tables the test fills, and otherwise pass through to native_platform().
 * Every command run through open_pipe or run_system goes through next_result. It records the
 * command, calls side_effect, and answers from a per-command queue whose last entry keeps
 * repeating. Without a script it answers with unscripted_output, or else carries out a copy, del,
 * rd or 7za command on the real disk. Files with a space limit fail past it. Flushes and renames
 * go into file_journal in call order, and pause advances a simulated clock that local_time reads.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/cp932.h"

namespace {

class FakePipe : public CommandPipe {
 public:
  FakePipe(std::string output, int status, std::string error_output)
      : output_(std::move(output)), status_(status), error_output_(std::move(error_output)) {}

  // Works like fgets: it copies at most size - 1 bytes, stops after a newline and always writes
  // the terminator, so size must be at least 1. It returns false only once the output is used up;
  // for example, "ab\ncd" with size 8 gives "ab\n", then "cd", then false.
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

  // The scripted status comes back whatever was read.
  int close() override { return status_; }
  std::string error_output() const override { return error_output_; }
  bool output_cut() const override { return false; }

 private:
  std::string output_;
  size_t position_ = 0;
  int status_;
  std::string error_output_;
};

// The output of a file on a disk with room for so many bytes: what goes beyond them fails.
class FullDiskBuffer : public std::streambuf {
 public:
  FullDiskBuffer(std::unique_ptr<std::ostream> file, size_t space)
      : file_(std::move(file)), space_(space) {}

 protected:
  // Writes only what room remains and reports that count, so the stream marks a short write as
  // failed. For example, with room for 5, a write of 8 bytes puts 5 on disk, and every later write
  // puts 0.
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    std::streamsize fitting =
        std::min<std::streamsize>(count, static_cast<std::streamsize>(space_));
    file_->write(bytes, fitting);
    space_ -= static_cast<size_t>(fitting);
    return fitting;
  }
  // With no put area, single characters arrive here and take the same path through the remaining
  // room; the end-of-file value is not a byte and is accepted.
  int_type overflow(int_type byte) override {
    if (traits_type::eq_int_type(byte, traits_type::eof())) {
      return traits_type::not_eof(byte);
    }
    char c = traits_type::to_char_type(byte);
    return xsputn(&c, 1) == 1 ? byte : traits_type::eof();
  }
  int sync() override { return file_->flush() ? 0 : -1; }

 private:
  std::unique_ptr<std::ostream> file_;
  size_t space_;
};

class FullDiskStream : public std::ostream {
 public:
  // The base stream starts without a buffer because buffer_ is built only after the base, and it
  // is pointed at buffer_ once buffer_ exists.
  FullDiskStream(std::unique_ptr<std::ostream> file, size_t space)
      : std::ostream(nullptr), buffer_(std::move(file), space) {
    rdbuf(&buffer_);
  }

 private:
  FullDiskBuffer buffer_;
};

// A byte file on a disk with room for so many bytes (unbounded without a limit), whose flushes to
// disk go into the platform's journal.
class FakeFile : public OutputFile {
 public:
  FakeFile(std::unique_ptr<OutputFile> file, std::optional<size_t> space, std::string path,
           std::vector<std::string>& journal)
      : file_(std::move(file)), space_(space), path_(std::move(path)), journal_(journal) {}
  int write(const char* data, size_t size) override {
    // size_ counts the bytes accepted so far, and the room left is the limit minus that count,
    // never below 0. For example, a limit of 10 with 7 accepted and a write of 5 gives 3 bytes
    // written and ENOSPC; an error from the real file comes before ENOSPC.
    size_t fitting = space_ ? std::min(size, *space_ - std::min(*space_, size_)) : size;
    size_ += fitting;
    int error = file_->write(data, fitting);
    return error != 0 ? error : fitting == size ? 0 : ENOSPC;
  }
  int truncate(uint64_t size) override {
    // Moves the counter to the new size, so the room is measured from it.
    size_ = static_cast<size_t>(size);
    return file_->truncate(size);
  }
  int flush_to_disk() override {
    // The flush is journaled before the real flush, so it appears even when that flush fails.
    journal_.push_back("flush " + path_);
    return file_->flush_to_disk();
  }
  int close() override { return file_->close(); }

 private:
  std::unique_ptr<OutputFile> file_;
  std::optional<size_t> space_;
  size_t size_ = 0;
  std::string path_;
  std::vector<std::string>& journal_;
};

template <typename Stream>
std::unique_ptr<Stream> failed_stream() {
  // A default-built stream tied to no file, with failbit set, looks to callers like an open that
  // failed.
  auto stream = std::make_unique<Stream>();
  stream->setstate(std::ios::failbit);
  return stream;
}

// The addresses of several resolutions, one after the other.
class JoinedAddresses : public ResolvedAddresses {
 public:
  // Keeps each part alive alongside the copied candidates, which follow in the order the parts are
  // added.
  void add(std::unique_ptr<ResolvedAddresses> part) {
    candidates_.insert(candidates_.end(), part->candidates().begin(), part->candidates().end());
    parts_.push_back(std::move(part));
  }
  const std::vector<AddressCandidate>& candidates() const override { return candidates_; }

 private:
  std::vector<std::unique_ptr<ResolvedAddresses>> parts_;
  std::vector<AddressCandidate> candidates_;
};

}  // namespace

// A failure code returns before result is set. Listed addresses are resolved one by one with the
// same service and limit, and the first error aborts the whole lookup with result left unchanged.
int FakePlatform::resolve(const std::string& host, const std::string& service, unsigned limit_ms,
                          std::unique_ptr<ResolvedAddresses>& result) {
  auto failing = failing_hosts.find(host);
  if (failing != failing_hosts.end()) {
    return failing->second;
  }
  auto several = host_addresses.find(host);
  if (several == host_addresses.end()) {
    return native_platform().resolve(host, service, limit_ms, result);
  }
  auto joined = std::make_unique<JoinedAddresses>();
  for (const std::string& address : several->second) {
    std::unique_ptr<ResolvedAddresses> part;
    int error = native_platform().resolve(address, service, limit_ms, part);
    if (error != 0) {
      return error;
    }
    joined->add(std::move(part));
  }
  result = std::move(joined);
  return 0;
}

// Replaces whatever was queued for the command with this single result, which then repeats.
void FakePlatform::script(const std::string& command, std::string output, int status) {
  scripts_[command] = {{std::move(output), status, true, ""}};
}

void FakePlatform::script_not_started(const std::string& command) {
  // Status -1 with started false makes open_pipe and run_system return ENOENT.
  scripts_[command] = {{"", -1, false, ""}};
}

void FakePlatform::script_error_output(const std::string& command, std::string error_output) {
  // Sets the text on every queued result; a command with none gets a started result with no output
  // and status 0.
  for (ScriptedCommand& result : scripts_[command]) {
    result.error_output = error_output;
  }
  if (scripts_[command].empty()) {
    scripts_[command].push_back({"", 0, true, std::move(error_output)});
  }
}

void FakePlatform::script_then(const std::string& command, std::string output, int status) {
  // Appends to the queue, so earlier results are used first and the last one then repeats.
  scripts_[command].push_back({std::move(output), status, true, ""});
}

namespace {

// An unscripted "copy [/Y] SOURCE FOLDER\" copies the file into the folder, as cmd would.
void carry_out_copy(const std::string& command) {
  std::istringstream words(command);
  std::string word, source, destination;
  words >> word;
  while (words >> word) {
    if (word == "/Y" || word == ">" || word == "nul") {
      continue;
    }
    (source.empty() ? source : destination) = word;
  }
  std::string target = to_posix_path(destination) + "/" +
                       std::filesystem::path(to_posix_path(source)).filename().string();
  std::error_code error;
  std::filesystem::copy_file(to_posix_path(source), target,
                             std::filesystem::copy_options::overwrite_existing, error);
}

// An unscripted del or rd does what it says to the path in its first pair of quotes (or its
// last word), as cmd would; so does an unscripted copy, and "7za.exe a -tzip ARCHIVE ..." leaves
// an archive (with a line of text for contents).
void carry_out(const std::string& command) {
  // Copy and the 7za prefix are checked first; the archive name runs from after the prefix to the
  // next space, or to the end when no space follows.
  if (command.rfind("copy ", 0) == 0) {
    carry_out_copy(command);
    return;
  }
  const std::string pack = "7za.exe a -tzip ";
  if (command.rfind(pack, 0) == 0) {
    std::string archive = command.substr(pack.size(), command.find(' ', pack.size()) - pack.size());
    std::ofstream(to_posix_path(archive)) << "packed\n";
    return;
  }
  // del removes only a regular file and rd only a folder. The path lies between the first two
  // quotes, or follows the last space when there are fewer than two: del "C:\a b\x.log" gives C:\a
  // b\x.log.
  bool del = command.rfind("del ", 0) == 0;
  if (!del && command.rfind("rd /s /q ", 0) != 0) {
    return;
  }
  std::string path;
  size_t open = command.find('"');
  size_t close = open == std::string::npos ? open : command.find('"', open + 1);
  if (close != std::string::npos) {
    path = command.substr(open + 1, close - open - 1);
  } else {
    path = command.substr(command.rfind(' ') + 1);
  }
  std::string posix = to_posix_path(path);
  std::error_code error;
  if (del ? std::filesystem::is_regular_file(posix, error)
          : std::filesystem::is_directory(posix, error)) {
    std::filesystem::remove_all(posix, error);
  }
}

}  // namespace

FakePlatform::ScriptedCommand FakePlatform::next_result(const std::string& command) {
  // The command is recorded and side_effect runs before the lookup, so unstarted and scripted
  // commands are recorded too.
  commands.push_back(command);
  if (side_effect) {
    side_effect(command);
  }
  auto found = scripts_.find(command);
  // unscripted_output answers every command without a script and stops carry_out from running.
  if (found == scripts_.end() && unscripted_output) {
    return {*unscripted_output, 0, true, ""};
  }
  if (found == scripts_.end()) {
    carry_out(command);
    return {"", 0, true, ""};
  }
  std::deque<ScriptedCommand>& queue = found->second;
  ScriptedCommand result = queue.front();
  // The front entry is removed only while another follows it, so the last result answers every
  // later call.
  if (queue.size() > 1) {
    queue.pop_front();
  }
  return result;
}

// The time limit is ignored; the pipe copies the scripted result.
int FakePlatform::open_pipe(const std::string& command, unsigned,
                            std::unique_ptr<CommandPipe>& pipe) {
  ScriptedCommand result = next_result(command);
  if (!result.started) {
    return ENOENT;
  }
  pipe = std::make_unique<FakePipe>(result.output, result.status, result.error_output);
  return 0;
}

int FakePlatform::run_system(const std::string& command, unsigned, std::string& error_output,
                             int& status) {
  ScriptedCommand result = next_result(command);
  if (!result.started) {
    return ENOENT;
  }
  error_output = result.error_output;
  status = result.status;
  return 0;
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

std::unique_ptr<std::istream> FakePlatform::open_input(const std::string& path, FileMode mode) {
  if (failing_opens.count(path) != 0) {
    return failed_stream<std::ifstream>();
  }
  return Platform::open_input(path, mode);
}

// A space limit wraps the file only when the real open succeeded; the wrapper takes ownership of
// the stream.
std::unique_ptr<std::ostream> FakePlatform::open_output(const std::string& path, bool append,
                                                        FileMode mode) {
  if (failing_opens.count(path) != 0) {
    return failed_stream<std::ofstream>();
  }
  std::unique_ptr<std::ostream> file = Platform::open_output(path, append, mode);
  auto space = file_space.find(path);
  if (space == file_space.end() || file->fail()) {
    return file;
  }
  return std::make_unique<FullDiskStream>(std::move(file), space->second);
}

int FakePlatform::open_error(const std::string& path, bool for_writing) {
  return failing_opens.count(path) != 0 ? EACCES : native_platform().open_error(path, for_writing);
}

int FakePlatform::create_file(const std::string& path, std::unique_ptr<OutputFile>& file) {
  if (failing_opens.count(path) != 0) {
    return EACCES;
  }
  // Each file that opens is wrapped, with or without a limit, so its flushes reach the journal.
  int error = native_platform().create_file(path, file);
  if (error == 0) {
    auto space = file_space.find(path);
    file = std::make_unique<FakeFile>(
        std::move(file), space == file_space.end() ? std::nullopt : std::optional(space->second),
        path, file_journal);
  }
  return error;
}

int FakePlatform::make_folder(const std::string& path) {
  if (failing_folders.count(path) != 0) {
    return EACCES;
  }
  return native_platform().make_folder(path);
}

int FakePlatform::stat_path(const std::string& path) {
  return native_platform().stat_path(path);
}

int FakePlatform::remove_file(const std::string& path) {
  return native_platform().remove_file(path);
}

int FakePlatform::rename_file(const std::string& from, const std::string& to) {
  // Failures are keyed by the destination; other renames are journaled before the real rename
  // runs, so a failed real rename still appears.
  auto failing = failing_renames.find(to);
  if (failing != failing_renames.end()) {
    return failing->second;
  }
  file_journal.push_back("rename " + from + " " + to);
  return native_platform().rename_file(from, to);
}

std::string FakePlatform::long_path_name(const std::string& path) {
  auto found = long_paths.find(path);
  return found == long_paths.end() ? path : found->second;
}

int FakePlatform::module_file_name(std::string& path) {
  if (module_error != 0) {
    return module_error;
  }
  path = module_path;
  return 0;
}

// Adds the whole seconds that pause has counted to now, so 1999 ms adds 1 s. mktime normalizes the
// result: 23:59:30 plus 45000 ms gives tm_sec 75, which becomes 00:00:15 the next day. tm_isdst -1
// lets mktime decide daylight saving.
int FakePlatform::local_time(std::tm& out) {
  if (clock_broken) {
    return EOVERFLOW;
  }
  std::tm moment = now;
  moment.tm_sec += static_cast<int>(elapsed_ms_ / 1000);
  moment.tm_isdst = -1;
  std::mktime(&moment);  // carries the seconds into minutes, hours and days
  out = moment;
  return 0;
}

// Nothing waits: the pause is recorded and only moves the simulated clock.
void FakePlatform::pause(unsigned milliseconds) {
  pauses.push_back(milliseconds);
  elapsed_ms_ += milliseconds;
}

// Reads only the test's environment map, never the process environment.
std::optional<std::string> FakePlatform::get_env(const std::string& name) {
  auto found = environment.find(name);
  return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
}
