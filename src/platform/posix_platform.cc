// The machine's own services on POSIX. Command lines go to wincmd, our stand-in for the Windows
// command interpreter; paths reach the filesystem with their backslashes turned into '/'.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <iconv.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <streambuf>
#include <vector>

#include "platform/cp932.h"
#include "platform/descriptor_file.h"
#include "platform/network_resolve.h"
#include "platform/pipe_reader.h"
#include "platform/platform.h"
#include "platform/posix_process.h"
#include "platform/watchdog.h"

namespace {

// The running program's path; false with errno when it cannot be read.
bool read_program_path(std::string& path) {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) {
    return false;
  }
  path.assign(buffer, static_cast<size_t>(length));
  return true;
}

std::string program_folder() {
  std::string full;
  return read_program_path(full) ? full.substr(0, full.rfind('/') + 1) : std::string();
}

// wincmd beside the program first, as cmd.exe would be found on Windows, else from PATH.
const std::string& interpreter_path() {
  static const std::string path = [] {
    std::string beside = program_folder() + "wincmd";
    return access(beside.c_str(), X_OK) == 0 ? beside : std::string("wincmd");
  }();
  return path;
}

// A started "wincmd /c command": the leader of a process group of its own, its standard error
// going to a file, and a watchdog that ends the whole group at the time limit.
class Interpreter {
 public:
  Interpreter(const std::string& command, int out_fd, unsigned time_limit_ms)
      : error_fd_(error_file()),
        pid_(spawn_process({interpreter_path(), "/c", interpreter_line(command)},
                           {-1, out_fd, error_fd_}, true)) {
    if (pid_ <= 0) {
      start_error_ = errno != 0 ? errno : ECHILD;
    } else {
      pid_t group = pid_;
      watchdog_ = std::make_unique<Watchdog>(time_limit_ms, [group] { kill(-group, SIGKILL); });
    }
  }
  ~Interpreter() {
    if (error_fd_ >= 0) {
      ::close(error_fd_);
    }
  }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  bool started() const { return pid_ > 0; }
  // Why the interpreter did not start.
  int start_error() const { return start_error_; }
  pid_t pid() const { return pid_; }

  // Waits for the interpreter: its exit status, or kCommandTimedOut; error_output gets its
  // standard error.
  int wait(std::string& error_output) {
    int status = wait_process(pid_);
    watchdog_->disarm();
    error_output = take_error_output(error_fd_);
    error_fd_ = -1;
    return watchdog_->fired() ? kCommandTimedOut : status;
  }

 private:
  int error_fd_;
  pid_t pid_;
  int start_error_ = 0;
  std::unique_ptr<Watchdog> watchdog_;
};

// How often a pipe that stays open is checked for its interpreter's end.
constexpr int kExitCheckMs = 50;

// Reads what the interpreter's commands write to the pipe. The command has ended when the
// interpreter has: a helper that it left running may hold the pipe open for long, so once the
// interpreter is gone only what stands in the pipe is read, within the bounds of ReadAfterEnd.
class PipeSource {
 public:
  PipeSource(int fd, pid_t interpreter) : fd_(fd), interpreter_(interpreter) {}

  size_t read_some(char* data, size_t size) {
    while (after_end_.may_read()) {
      // Looked at before every read: a helper that keeps the pipe full must not hide the end.
      if (!after_end_.interpreter_ended() && has_exited(interpreter_)) {
        after_end_.mark_end();
      }
      pollfd entry = {fd_, POLLIN, 0};
      int ready = poll(
          &entry, 1,
          after_end_.interpreter_ended() ? static_cast<int>(kQuietAfterEnd.count()) : kExitCheckMs);
      if (ready > 0) {
        ssize_t got = read(fd_, data, size);
        if (got >= 0) {
          after_end_.count(static_cast<size_t>(got));
          return static_cast<size_t>(got);
        }
        if (errno != EINTR && errno != EAGAIN) {
          return 0;
        }
      } else if ((ready < 0 && errno != EINTR) || (ready == 0 && after_end_.interpreter_ended())) {
        return 0;
      }
    }
    return 0;
  }
  bool cut() const { return after_end_.cut(); }

 private:
  int fd_;
  pid_t interpreter_;
  ReadAfterEnd after_end_;
};

class PosixPipe : public SourcedPipe<PipeSource> {
 public:
  PosixPipe(std::unique_ptr<Interpreter> interpreter, int fd)
      : SourcedPipe(fd, interpreter->pid()), interpreter_(std::move(interpreter)), fd_(fd) {}
  ~PosixPipe() override { close(); }

  int close() override {
    if (fd_ < 0) {
      return status_;
    }
    ::close(fd_);
    fd_ = -1;
    status_ = interpreter_->wait(error_output_);
    return status_;
  }

 private:
  std::unique_ptr<Interpreter> interpreter_;
  int fd_;
};

class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;

 private:
  int fd_;
};

// The outcome of a connect under way on a non-blocking socket: the peer's answer, or ETIMEDOUT
// when none came within limit_ms.
int connect_outcome(int fd, unsigned limit_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  pollfd writable = {fd, POLLOUT, 0};
  int ready;
  do {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    ready = poll(&writable, 1, static_cast<int>(std::max<long long>(0, left.count())));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    return ETIMEDOUT;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return errno;
  }
  return error;
}

// The thread's converter from code page 932 to UTF-8, opened once (the log asks for every
// character it writes) and reset to a fresh state for each use; nullptr when the system has none.
iconv_t cp932_converter() {
  thread_local iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return nullptr;
  }
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  return converter;
}

// Code page 932 text in UTF-8, a byte it cannot take as "?".
std::string utf8_of_cp932(const std::string& text) {
  iconv_t converter = cp932_converter();
  if (converter == nullptr) {
    return text;
  }
  std::string in = text, out(text.size() * 3 + 1, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  size_t in_left = in.size();
  size_t out_left = out.size();
  while (in_left > 0 &&
         iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) {
    if (out_left == 0) {
      break;
    }
    *out_at++ = '?';
    --out_left;
    ++in_at;
    --in_left;
  }
  out.resize(out.size() - out_left);
  return out;
}

class PosixPlatform : public Platform {
 public:
  int open_pipe(const std::string& command, unsigned time_limit_ms,
                std::unique_ptr<CommandPipe>& pipe) override {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      return errno;
    }
    auto interpreter = std::make_unique<Interpreter>(command, fds[1], time_limit_ms);
    ::close(fds[1]);
    if (!interpreter->started()) {
      ::close(fds[0]);
      return interpreter->start_error();
    }
    pipe = std::make_unique<PosixPipe>(std::move(interpreter), fds[0]);
    return 0;
  }

  int run_system(const std::string& command, unsigned time_limit_ms, std::string& error_output,
                 int& status) override {
    std::fflush(nullptr);
    Interpreter interpreter(command, -1, time_limit_ms);
    if (!interpreter.started()) {
      return interpreter.start_error();
    }
    status = interpreter.wait(error_output);
    return 0;
  }

  int find_files(const std::string& pattern,
                 const std::function<bool(const FolderEntry&)>& visit) override {
    std::string path = to_posix_path(pattern);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string mask = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
      return errno;
    }
    std::vector<FolderEntry> entries;
    while (const dirent* item = readdir(dir)) {
      // Windows matches names without regard to case.
      if (fnmatch(mask.c_str(), item->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0) {
        continue;
      }
      FolderEntry entry;
      entry.name = item->d_name;
      struct stat info;
      if (stat((folder + "/" + entry.name).c_str(), &info) == 0) {
        entry.attrib = S_ISDIR(info.st_mode) ? kFolderAttribute : 0;
        entry.size = static_cast<uint64_t>(info.st_size);
      }
      entries.push_back(entry);
    }
    closedir(dir);
    // NTFS gives a folder's names in order, without regard to case; readdir in no order at all.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
      return precedes_in_folder_order(a.name, b.name);
    });
    for (const FolderEntry& entry : entries) {
      if (!visit(entry)) {
        break;
      }
    }
    return entries.empty() ? ENOENT : 0;
  }

  int create_file(const std::string& path, std::unique_ptr<OutputFile>& file) override {
    int fd = open(to_posix_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      return errno;
    }
    file = std::make_unique<DescriptorFile>(fd);
    return 0;
  }

  int make_folder(const std::string& path) override {
    return mkdir(to_posix_path(path).c_str(), 0777) == 0 ? 0 : errno;
  }

  int stat_path(const std::string& path) override {
    struct stat info;
    return stat(to_posix_path(path).c_str(), &info) == 0 ? 0 : errno;
  }

  int open_error(const std::string& path, bool for_writing) override {
    std::string file = to_posix_path(path);
    int fd = open(file.c_str(), for_writing ? O_WRONLY : O_RDONLY);
    if (fd >= 0) {
      close(fd);
      return 0;
    }
    if (errno != ENOENT || !for_writing) {
      return errno;
    }
    size_t slash = file.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
  }

  int report_event(EventType type, unsigned id, const std::string& text) override {
    int priority = type == EventType::kError     ? LOG_ERR
                   : type == EventType::kWarning ? LOG_WARNING
                                                 : LOG_INFO;
    openlog("zivo_watch", LOG_PID, LOG_USER);
    syslog(priority, "[%u] %s", id, utf8_of_cp932(text).c_str());
    closelog();
    return 0;
  }

  std::string error_text(int code) override {
    char buffer[256] = {};
    // The GNU strerror_r answers its text, which may or may not be in the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return "errno:" + std::to_string(code) + " " + message;
  }

  int remove_file(const std::string& path) override {
    return std::remove(to_posix_path(path).c_str()) == 0 ? 0 : errno;
  }

  int lock_file(const std::string& path, std::unique_ptr<FileLock>& lock) override {
    int fd = open(to_posix_path(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      return errno;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? kLockHeldElsewhere : error;
    }
    lock = std::make_unique<PosixFileLock>(fd);
    return 0;
  }

  int rename_file(const std::string& from, const std::string& to) override {
    return std::rename(to_posix_path(from).c_str(), to_posix_path(to).c_str()) == 0 ? 0 : errno;
  }

  bool is_cp932_character(const std::string& bytes) override {
    iconv_t converter = cp932_converter();
    if (converter == nullptr) {
      return false;
    }
    std::string in = bytes;
    char out[16];
    char* in_at = in.data();
    char* out_at = out;
    size_t in_left = in.size();
    size_t out_left = sizeof out;
    return iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1) &&
           in_left == 0;
  }

  std::string current_folder() override {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
  }

  int change_folder(const std::string& path) override {
    return chdir(to_posix_path(path).c_str()) == 0 ? 0 : errno;
  }

  // Linux has no short names.
  std::string long_path_name(const std::string& path) override { return path; }

  int module_file_name(std::string& path) override { return read_program_path(path) ? 0 : errno; }

  int local_time(std::tm& out) override {
    std::time_t now = std::time(nullptr);
    return localtime_r(&now, &out) != nullptr ? 0 : errno;
  }

  void pause(unsigned milliseconds) override {
    struct timespec rest = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
  }

  std::optional<std::string> get_env(const std::string& name) override {
    return process_environment_value(name);
  }

  // POSIX sockets need no start-up.
  int network_startup() override { return 0; }
  void network_cleanup() override {}

  int resolve(const std::string& host, const std::string& service, unsigned limit_ms,
              std::unique_ptr<ResolvedAddresses>& result) override {
    return resolve_tcp(host, service, limit_ms, result);
  }

  int open_socket(int family, int socket_type, int protocol, SocketHandle& socket) override {
    int fd = ::socket(family, socket_type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
      return errno;
    }
    socket = static_cast<SocketHandle>(fd);
    return 0;
  }

  int connect_socket(SocketHandle socket, const AddressCandidate& candidate,
                     unsigned limit_ms) override {
    int fd = static_cast<int>(socket);
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (connect(fd, static_cast<const sockaddr*>(candidate.address), candidate.length) != 0) {
      error = errno == EINPROGRESS ? connect_outcome(fd, limit_ms) : errno;
    }
    fcntl(fd, F_SETFL, flags);
    if (error != 0) {
      return error;
    }
    // Small requests go out at once instead of waiting for the peer's delayed acknowledgement.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return 0;
  }

  int close_socket(SocketHandle socket) override {
    return close(static_cast<int>(socket)) == 0 ? 0 : errno;
  }

  ConnectFailure connect_failure(int error) override {
    switch (error) {
      case ECONNREFUSED:
        return ConnectFailure::kRefused;
      case EHOSTUNREACH:
      case ENETUNREACH:
      case EADDRNOTAVAIL:
        return ConnectFailure::kNoRoute;
      case ETIMEDOUT:
        return ConnectFailure::kTimedOut;
      default:
        return ConnectFailure::kOther;
    }
  }

  int receive(SocketHandle socket, void* buffer, size_t length, int flags,
              size_t& received) override {
    ssize_t got = recv(static_cast<int>(socket), buffer, length, flags);
    if (got < 0) {
      return errno == EWOULDBLOCK ? EAGAIN : errno;
    }
    received = static_cast<size_t>(got);
    return 0;
  }

  int wait_socket(SocketHandle socket, bool for_reading, bool for_writing,
                  unsigned milliseconds) override {
    pollfd entry = {static_cast<int>(socket),
                    static_cast<short>((for_reading ? POLLIN : 0) | (for_writing ? POLLOUT : 0)),
                    0};
    return poll(&entry, 1, static_cast<int>(milliseconds)) < 0 ? errno : 0;
  }
};

}  // namespace

void restrict_library_loading() {}

Platform& native_platform() {
  static PosixPlatform instance;
  return instance;
}
