// The machine's own services on Windows: the runtime library's command interpreter pipes, folder
// enumeration and file calls, and the kernel's module path and Sleep.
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

#include "platform/network_resolve.h"
#include "platform/platform.h"

namespace {

class Win32Pipe : public CommandPipe {
 public:
  explicit Win32Pipe(std::FILE* pipe) : pipe_(pipe) {}
  ~Win32Pipe() override { close(); }

  bool read_line(char* buffer, int size) override {
    return std::fgets(buffer, size, pipe_) != nullptr;
  }

  int close() override {
    if (pipe_ != nullptr) {
      status_ = _pclose(pipe_);
      pipe_ = nullptr;
    }
    return status_;
  }

 private:
  std::FILE* pipe_;
  int status_ = -1;
};

class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(int fd) : fd_(fd) {}
  ~Win32OutputFile() override { close(); }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  bool write(const char* data, size_t size) override {
    while (size > 0) {
      unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
      int written = _write(fd_, data, chunk);
      if (written <= 0) {
        return false;
      }
      data += written;
      size -= static_cast<size_t>(written);
    }
    return true;
  }

  bool truncate(uint64_t size) override {
    __int64 end = static_cast<__int64>(size);
    return _chsize_s(fd_, end) == 0 && _lseeki64(fd_, end, SEEK_SET) == end;
  }

  bool close() override {
    if (fd_ < 0) {
      return true;
    }
    int rc = _close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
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

class Win32Platform : public Platform {
 public:
  std::unique_ptr<CommandPipe> open_pipe(const std::string& command) override {
    std::FILE* pipe = _popen(interpreter_line(command).c_str(), "rt");
    return pipe == nullptr ? nullptr : std::make_unique<Win32Pipe>(pipe);
  }

  int run_system(const std::string& command) override {
    std::fflush(nullptr);
    return std::system(interpreter_line(command).c_str());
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
      if (!visit(entry)) {
        break;
      }
    } while (_findnext64i32(handle, &data) == 0);
    _findclose(handle);
    return 0;
  }

  std::unique_ptr<OutputFile> create_file(const std::string& path) override {
    int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    return fd < 0 ? nullptr : std::make_unique<Win32OutputFile>(fd);
  }

  int make_folder(const std::string& path) override { return _mkdir(path.c_str()); }

  int stat_path(const std::string& path) override {
    struct _stat info;
    return _stat(path.c_str(), &info);
  }

  int remove_file(const std::string& path) override { return std::remove(path.c_str()); }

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

  // A program folder deeper than MAX_PATH is read whole: the buffer grows up to the longest path
  // Windows has, and only a path longer than that fails.
  bool module_file_name(std::string& path, unsigned long& error) override {
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
      std::string buffer(size, '\0');
      DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
      if (length == 0) {
        error = GetLastError();
        return false;
      }
      if (length < size) {
        path.assign(buffer.data(), length);
        return true;
      }
    }
    error = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }

  bool local_time(std::tm& out) override {
    __time64_t now = _time64(nullptr);
    return _localtime64_s(&out, &now) == 0;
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

  int resolve(const std::string& host, const std::string& service,
              std::unique_ptr<ResolvedAddresses>& result) override {
    return resolve_tcp(host, service, result);
  }

  SocketHandle open_socket(int family, int socket_type, int protocol) override {
    SOCKET handle = socket(family, socket_type, protocol);
    return handle == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(handle);
  }

  int connect_socket(SocketHandle handle, const AddressCandidate& candidate) override {
    SOCKET socket = static_cast<SOCKET>(handle);
    int rc = connect(socket, static_cast<const sockaddr*>(candidate.address),
                     static_cast<int>(candidate.length));
    if (rc == 0) {
      // Small requests go out at once instead of waiting for the peer's delayed acknowledgement.
      BOOL on = TRUE;
      setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    }
    return rc;
  }

  int close_socket(SocketHandle handle) override {
    return closesocket(static_cast<SOCKET>(handle));
  }

  int socket_error() override { return WSAGetLastError(); }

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
    return ready == SOCKET_ERROR ? -1 : ready > 0 ? 1 : 0;
  }
};

}  // namespace

Platform& native_platform() {
  static Win32Platform instance;
  return instance;
}
