// The machine's own services on Windows: cmd.exe started in a job object with its output piped,
// the runtime library's folder enumeration and file calls, and the kernel's module path and Sleep.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/descriptor_file.h"
#include "platform/network_resolve.h"
#include "platform/pipe_reader.h"
#include "platform/platform.h"
#include "platform/watchdog.h"

namespace {

// A handle closed when the object goes.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE handle = nullptr) {
    if (valid()) {
      CloseHandle(handle_);
    }
    handle_ = handle;
  }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  HANDLE handle_;
};

// A file for the command's standard error, deleted when it is closed.
HANDLE error_file() {
  char folder[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "zvw", 0, path) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string read_error_output(HANDLE file) {
  std::string text(kMaxErrorOutput, '\0');
  DWORD length = 0;
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &length, nullptr)) {
    length = 0;
  }
  text.resize(length);
  return text;
}

// A job object whose processes end when the program's last handle of it closes, whoever ends the
// program (the scheduler's time limit, a shutdown, a kill): a hung tool never outlives its pass
// to meet the next one.
HANDLE job_ending_with_the_program() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job != nullptr &&
      !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// The jobs of commands that have ended, kept open till the program ends: a helper that a command
// leaves running to finish its work (a dump batch file may) goes on after the command, and ends
// with the program at the latest.
void keep_until_the_program_ends(HANDLE job) {
  static std::vector<HANDLE> kept;
  kept.push_back(job);
}

// A started "cmd.exe /c command" in a job object of its own, so that the whole process tree it
// starts can be ended at the time limit, and with the program; its standard error goes to a file.
class Interpreter {
 public:
  // out: the handle for its standard output (the console's when it is the program's own).
  Interpreter(const std::string& command, HANDLE out) : error_(error_file()) {
    job_.reset(job_ending_with_the_program());
    if (!job_.valid() || !error_.valid()) {
      start_error_ = GetLastError();
      return;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = error_.get();
    const char* comspec = std::getenv("ComSpec");
    std::string line = "\"" + std::string(comspec != nullptr ? comspec : "cmd.exe") + "\" /c " +
                       interpreter_line(command);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &process)) {
      start_error_ = GetLastError();
      return;
    }
    process_.reset(process.hProcess);
    AssignProcessToJobObject(job_.get(), process_.get());
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
  }

  bool started() const { return process_.valid(); }
  // Why the interpreter did not start.
  int start_error() const {
    return static_cast<int>(start_error_ != 0 ? start_error_ : ERROR_GEN_FAILURE);
  }
  HANDLE job() const { return job_.get(); }
  HANDLE process() const { return process_.get(); }

  ~Interpreter() {
    if (job_.valid()) {
      keep_until_the_program_ends(job_.release());
    }
  }

  // Waits at most time_limit_ms (INFINITE: until it ends) and ends the job after that: the exit
  // status, or kCommandTimedOut. error_output gets its standard error.
  int wait(DWORD time_limit_ms, std::string& error_output) {
    bool ended = WaitForSingleObject(process_.get(), time_limit_ms) == WAIT_OBJECT_0;
    if (!ended) {
      TerminateJobObject(job_.get(), 1);
      WaitForSingleObject(process_.get(), INFINITE);
    }
    DWORD status = 1;
    GetExitCodeProcess(process_.get(), &status);
    error_output = read_error_output(error_.get());
    return ended ? static_cast<int>(status) : kCommandTimedOut;
  }

 private:
  Handle error_;
  Handle job_;
  Handle process_;
  DWORD start_error_ = 0;
};

// The longest wait for the interpreter's end while its pipe holds nothing: a wait starts short
// and doubles, so that a steady output is read without delay.
constexpr DWORD kExitCheckMs = 50;
// How often an empty pipe is looked at again once the interpreter has ended.
constexpr DWORD kQuietStepMs = 5;
constexpr DWORD kPipeSize = 1024 * 1024;

// Reads what the interpreter's commands write to the pipe. The command has ended when the
// interpreter has: a helper that it left running may hold the pipe open for long, so once the
// interpreter is gone only what stands in the pipe is read, within the bounds of ReadAfterEnd.
// (An anonymous pipe cannot be waited for, so its content is looked at between short waits for
// the interpreter.)
class PipeSource {
 public:
  PipeSource(HANDLE pipe, HANDLE interpreter) : pipe_(pipe), interpreter_(interpreter) {}

  size_t read_some(char* data, size_t size) {
    DWORD wait_ms = 0;
    DWORD quiet_ms = 0;  // since the pipe was last found empty after the interpreter's end
    while (after_end_.may_read()) {
      // Looked at before every read: a helper that keeps the pipe full must not hide the end.
      if (!after_end_.interpreter_ended() &&
          WaitForSingleObject(interpreter_, wait_ms) == WAIT_OBJECT_0) {
        after_end_.mark_end();
      }
      DWORD available = 0;
      if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) {
        return 0;  // every writer has closed it
      }
      if (available > 0) {
        DWORD got = 0;
        DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, available));
        if (!ReadFile(pipe_, data, wanted, &got, nullptr)) {
          return 0;
        }
        after_end_.count(got);
        return got;
      }
      if (after_end_.interpreter_ended()) {
        if (static_cast<long long>(quiet_ms) >= kQuietAfterEnd.count()) {
          return 0;
        }
        Sleep(kQuietStepMs);
        quiet_ms += kQuietStepMs;
        continue;
      }
      wait_ms = std::min(std::max<DWORD>(wait_ms * 2, 1), kExitCheckMs);
    }
    return 0;
  }
  bool cut() const { return after_end_.cut(); }

 private:
  HANDLE pipe_;
  HANDLE interpreter_;
  ReadAfterEnd after_end_;
};

class Win32Pipe : public SourcedPipe<PipeSource> {
 public:
  Win32Pipe(std::unique_ptr<Interpreter> interpreter, HANDLE pipe, unsigned time_limit_ms)
      : SourcedPipe(pipe, interpreter->process()),
        interpreter_(std::move(interpreter)),
        pipe_(pipe),
        watchdog_(time_limit_ms, [job = interpreter_->job()] { TerminateJobObject(job, 1); }) {}
  ~Win32Pipe() override { close(); }

  int close() override {
    if (pipe_.valid()) {
      pipe_.reset();
      status_ = interpreter_->wait(INFINITE, error_output_);
      watchdog_.disarm();
      if (watchdog_.fired()) {
        status_ = kCommandTimedOut;
      }
    }
    return status_;
  }

 private:
  std::unique_ptr<Interpreter> interpreter_;
  Handle pipe_;
  Watchdog watchdog_;
};

class Win32FileLock : public FileLock {
 public:
  explicit Win32FileLock(HANDLE handle) : handle_(handle) {}
  ~Win32FileLock() override { CloseHandle(handle_); }
  Win32FileLock(const Win32FileLock&) = delete;
  Win32FileLock& operator=(const Win32FileLock&) = delete;

 private:
  HANDLE handle_;
};

// The outcome of a connect under way on a non-blocking socket: the peer's answer, or
// WSAETIMEDOUT when none came within limit_ms. Winsock tells a refused connect through the
// exception set.
int connect_outcome(SOCKET socket, unsigned limit_ms) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  FD_SET(socket, &failed);
  timeval limit = {static_cast<long>(limit_ms / 1000), static_cast<long>(limit_ms % 1000) * 1000};
  int ready = select(0, nullptr, &writable, &failed, &limit);
  if (ready == 0) {
    return WSAETIMEDOUT;
  }
  if (ready == SOCKET_ERROR) {
    return WSAGetLastError();
  }
  int error = 0;
  int length = sizeof error;
  if (FD_ISSET(socket, &failed) &&
      getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
    return WSAGetLastError();
  }
  return error;
}

class Win32Platform : public Platform {
 public:
  int open_pipe(const std::string& command, unsigned time_limit_ms,
                std::unique_ptr<CommandPipe>& pipe) override {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // A large pipe lets a command write on while its output waits to be looked at.
    if (!CreatePipe(&read_end, &write_end, &inherited, kPipeSize)) {
      return static_cast<int>(GetLastError());
    }
    Handle reading(read_end);
    Handle writing(write_end);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    auto interpreter = std::make_unique<Interpreter>(command, write_end);
    writing.reset();  // the output ends when the command's processes are gone
    if (!interpreter->started()) {
      return interpreter->start_error();
    }
    pipe = std::make_unique<Win32Pipe>(std::move(interpreter), reading.release(), time_limit_ms);
    return 0;
  }

  int run_system(const std::string& command, unsigned time_limit_ms, std::string& error_output,
                 int& status) override {
    std::fflush(nullptr);
    Interpreter interpreter(command, GetStdHandle(STD_OUTPUT_HANDLE));
    if (!interpreter.started()) {
      return interpreter.start_error();
    }
    status = interpreter.wait(time_limit_ms, error_output);
    return 0;
  }

  int find_files(const std::string& pattern,
                 const std::function<bool(const FolderEntry&)>& visit) override {
    struct _finddata64i32_t data;
    intptr_t handle = _findfirst64i32(pattern.c_str(), &data);
    if (handle == -1) {
      return errno;
    }
    do {
      FolderEntry entry;
      entry.attrib = data.attrib;
      entry.name = data.name;
      entry.size = data.size;
      if (!visit(entry)) {
        break;
      }
    } while (_findnext64i32(handle, &data) == 0);
    _findclose(handle);
    return 0;
  }

  int create_file(const std::string& path, std::unique_ptr<OutputFile>& file) override {
    int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      return errno;
    }
    file = std::make_unique<DescriptorFile>(fd);
    return 0;
  }

  int make_folder(const std::string& path) override {
    return _mkdir(path.c_str()) == 0 ? 0 : errno;
  }

  int stat_path(const std::string& path) override {
    struct _stat info;
    return _stat(path.c_str(), &info) == 0 ? 0 : errno;
  }

  int remove_file(const std::string& path) override {
    return std::remove(path.c_str()) == 0 ? 0 : errno;
  }

  int open_error(const std::string& path, bool for_writing) override {
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileA(path.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ, share,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return 0;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND || !for_writing) {
      return static_cast<int>(error);
    }
    size_t separator = path.find_last_of("\\/");
    std::string folder = separator == std::string::npos ? "." : path.substr(0, separator + 1);
    DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? 0
               : static_cast<int>(GetLastError());
  }

  std::string error_text(int code) override {
    char buffer[512] = {};
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    std::string message(buffer, length);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n')) {
      message.pop_back();
    }
    return "GetLastError:" + std::to_string(code) + " " + message;
  }

  // The file is opened without sharing: while it is open, every other open fails.
  int lock_file(const std::string& path, std::unique_ptr<FileLock>& lock) override {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      return error == ERROR_SHARING_VIOLATION ? kLockHeldElsewhere : static_cast<int>(error);
    }
    lock = std::make_unique<Win32FileLock>(handle);
    return 0;
  }

  int rename_file(const std::string& from, const std::string& to) override {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)
               ? 0
               : static_cast<int>(GetLastError());
  }

  int report_event(EventType type, unsigned id, const std::string& text) override {
    HANDLE source = RegisterEventSourceW(nullptr, L"zivo_watch");
    if (source == nullptr) {
      return static_cast<int>(GetLastError());
    }
    std::wstring wide(text.size() + 1, L'\0');
    int length = MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()),
                                     wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(std::max(length, 0)));
    const wchar_t* strings[] = {wide.c_str()};
    WORD kind = type == EventType::kError     ? EVENTLOG_ERROR_TYPE
                : type == EventType::kWarning ? EVENTLOG_WARNING_TYPE
                                              : EVENTLOG_INFORMATION_TYPE;
    int error = ReportEventW(source, kind, 0, id, nullptr, 1, 0, strings, nullptr)
                    ? 0
                    : static_cast<int>(GetLastError());
    DeregisterEventSource(source);
    return error;
  }

  bool is_cp932_character(const std::string& bytes) override {
    wchar_t wide[4];
    return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(),
                               static_cast<int>(bytes.size()), wide, 4) > 0;
  }

  std::string current_folder() override {
    DWORD size = GetCurrentDirectoryA(0, nullptr);
    std::string buffer(size, '\0');
    DWORD length = size == 0 ? 0 : GetCurrentDirectoryA(size, buffer.data());
    buffer.resize(length < size ? length : 0);
    return buffer;
  }

  int change_folder(const std::string& path) override {
    return SetCurrentDirectoryA(path.c_str()) ? 0 : static_cast<int>(GetLastError());
  }

  std::string long_path_name(const std::string& path) override {
    DWORD size = GetLongPathNameA(path.c_str(), nullptr, 0);
    if (size == 0) {
      return path;
    }
    std::string buffer(size, '\0');
    DWORD length = GetLongPathNameA(path.c_str(), buffer.data(), size);
    if (length == 0 || length >= size) {
      return path;
    }
    buffer.resize(length);
    return buffer;
  }

  // A program folder deeper than MAX_PATH is read whole: the buffer grows up to the longest path
  // Windows has, and only a path longer than that fails.
  int module_file_name(std::string& path) override {
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
      std::string buffer(size, '\0');
      DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
      if (length == 0) {
        return static_cast<int>(GetLastError());
      }
      if (length < size) {
        path.assign(buffer.data(), length);
        return 0;
      }
    }
    return ERROR_INSUFFICIENT_BUFFER;
  }

  int local_time(std::tm& out) override {
    __time64_t now = _time64(nullptr);
    return _localtime64_s(&out, &now);
  }

  void pause(unsigned milliseconds) override { Sleep(milliseconds); }

  std::optional<std::string> get_env(const std::string& name) override {
    return process_environment_value(name);
  }

  int network_startup() override {
    WSADATA data;
    return WSAStartup(2, &data);
  }

  void network_cleanup() override { WSACleanup(); }

  int resolve(const std::string& host, const std::string& service, unsigned limit_ms,
              std::unique_ptr<ResolvedAddresses>& result) override {
    return resolve_tcp(host, service, limit_ms, result);
  }

  int open_socket(int family, int socket_type, int protocol, SocketHandle& handle) override {
    SOCKET opened = socket(family, socket_type, protocol);
    if (opened == INVALID_SOCKET) {
      return WSAGetLastError();
    }
    handle = static_cast<SocketHandle>(opened);
    return 0;
  }

  int connect_socket(SocketHandle handle, const AddressCandidate& candidate,
                     unsigned limit_ms) override {
    SOCKET socket = static_cast<SOCKET>(handle);
    u_long non_blocking = 1;
    ioctlsocket(socket, FIONBIO, &non_blocking);
    int error = 0;
    if (connect(socket, static_cast<const sockaddr*>(candidate.address),
                static_cast<int>(candidate.length)) != 0) {
      error = WSAGetLastError();
      error = error == WSAEWOULDBLOCK ? connect_outcome(socket, limit_ms) : error;
    }
    non_blocking = 0;
    ioctlsocket(socket, FIONBIO, &non_blocking);
    if (error != 0) {
      return error;
    }
    // Small requests go out at once instead of waiting for the peer's delayed acknowledgement.
    BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return 0;
  }

  int close_socket(SocketHandle handle) override {
    return closesocket(static_cast<SOCKET>(handle)) == 0 ? 0 : WSAGetLastError();
  }

  ConnectFailure connect_failure(int error) override {
    switch (error) {
      case WSAECONNREFUSED:
        return ConnectFailure::kRefused;
      case WSAEHOSTUNREACH:
      case WSAENETUNREACH:
      case WSAEADDRNOTAVAIL:
        return ConnectFailure::kNoRoute;
      case WSAETIMEDOUT:
        return ConnectFailure::kTimedOut;
      default:
        return ConnectFailure::kOther;
    }
  }

  int receive(SocketHandle handle, void* buffer, size_t length, int flags,
              size_t& received) override {
    int got = recv(static_cast<SOCKET>(handle), static_cast<char*>(buffer),
                   static_cast<int>(std::min<size_t>(length, 1 << 30)), flags);
    if (got == SOCKET_ERROR) {
      int error = WSAGetLastError();
      return error == WSAEWOULDBLOCK ? EAGAIN : error;
    }
    received = static_cast<size_t>(got);
    return 0;
  }

  int wait_socket(SocketHandle handle, bool for_reading, bool for_writing,
                  unsigned milliseconds) override {
    SOCKET socket = static_cast<SOCKET>(handle);
    fd_set read_set, write_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    if (for_reading) {
      FD_SET(socket, &read_set);
    }
    if (for_writing) {
      FD_SET(socket, &write_set);
    }
    timeval limit = {static_cast<long>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000};
    int ready = select(0, for_reading ? &read_set : nullptr, for_writing ? &write_set : nullptr,
                       nullptr, &limit);
    return ready == SOCKET_ERROR ? WSAGetLastError() : 0;
  }
};

}  // namespace

void restrict_library_loading() {
  // The search of every later LoadLibrary: System32 alone. The empty DLL folder takes the current
  // folder out of the older search order too, for a library that asks for it by flag.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryW(L"");
}

Platform& native_platform() {
  static Win32Platform instance;
  return instance;
}
