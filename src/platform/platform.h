// The narrow seam between the system's logic and the operating system. Everything the logic needs
// from the machine (command interpreter, files and folders, clock, pauses, environment, network)
// goes through one Platform object, so that unit tests can replace it with a scripted fake.
//
// One convention throughout: a call that can fail answers 0 or the system's error code (errno;
// on Windows GetLastError or WSAGetLastError where the call is the kernel's or the network's),
// and what it makes comes back through its last parameter, set only when it answered 0. Nothing
// here leaves its error in errno for the caller to find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_stream.h"

// What the C runtime's calls (_mkdir, _stat, closesocket and the like) answer on failure: the
// log's messages show it beside the error code, as they always did.
constexpr int kRuntimeFailure = -1;

// Attribute bit of a folder in a folder enumeration.
constexpr uint32_t kFolderAttribute = 0x10;

struct FolderEntry {
  uint32_t attrib = 0;
  std::string name;
  uint64_t size = 0;  // of a file, in bytes (Windows: the low 32 bits of a larger one)
};

// The statuses of a local command that are no exit status of its own, each its own number.
enum LocalCommandStatus : int {
  kCommandTimedOut = -3,  // ended at its time limit, with every process it started
  kOutputOverBound = -4,  // its standard output went beyond what is kept (exec_command)
};
// The most of a command's standard error that is kept.
constexpr size_t kMaxErrorOutput = 64 * 1024;

// A running command whose standard output is read as text (CR LF arrives as LF).
class CommandPipe {
 public:
  virtual ~CommandPipe() = default;
  // As fgets: reads at most size - 1 bytes, up to and including a line feed, and ends the text
  // with a NUL. False when the output is at its end.
  virtual bool read_line(char* buffer, int size) = 0;
  // Waits for the command and returns the command interpreter's exit status, or
  // kCommandTimedOut.
  virtual int close() = 0;
  // What the command wrote to its standard error (the first kMaxErrorOutput bytes), once closed.
  virtual std::string error_output() const = 0;
  // True when the output was cut: something that the command left running went on writing to it
  // after the interpreter had ended.
  virtual bool output_cut() const = 0;
};

// A file written as bytes, whose end can be cut back to an earlier size (a record that failed
// halfway). Every call answers 0 or the error code.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all of data, or fails.
  virtual int write(const char* data, size_t size) = 0;
  // Cuts the file to size bytes; writing goes on from there.
  virtual int truncate(uint64_t size) = 0;
  // Waits until what was written is on the disk itself (fsync; Windows: FlushFileBuffers), so that
  // a file renamed into place after it cannot be found empty after a power loss.
  virtual int flush_to_disk() = 0;
  // Closes the file; an error when what was written did not all reach it.
  virtual int close() = 0;
};

// An exclusive lock on a file, held until the object goes or the process ends, however it ends.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// The answer of Platform::lock_file when another process holds the lock.
constexpr int kLockHeldElsewhere = -2;

// A socket of the platform's network API (a Winsock SOCKET on Windows, a descriptor elsewhere).
using SocketHandle = std::uintptr_t;
constexpr SocketHandle kInvalidSocket = ~SocketHandle(0);

// One address of a resolved host name, as the resolver gives it.
struct AddressCandidate {
  int family = 0;
  int socket_type = 0;
  int protocol = 0;
  const void* address = nullptr;  // the socket address
  unsigned length = 0;            // its length in bytes
};

// The result list of a name resolution; released (freeaddrinfo) with the object.
class ResolvedAddresses {
 public:
  virtual ~ResolvedAddresses() = default;
  virtual const std::vector<AddressCandidate>& candidates() const = 0;
};

// The kind of an entry in the system's event log.
enum class EventType { kInformation, kWarning, kError };

// What a failed connect's error code means to the one who reads the log.
enum class ConnectFailure { kRefused, kNoRoute, kTimedOut, kOther };

class Platform {
 public:
  virtual ~Platform() = default;

  // Starts a command line through the command interpreter with its standard output captured; an
  // error when the interpreter cannot be started. A command still running after time_limit_ms is
  // ended with every process it started (Windows: a job object; elsewhere: a process group).
  virtual int open_pipe(const std::string& command, unsigned time_limit_ms,
                        std::unique_ptr<CommandPipe>& pipe) = 0;
  // Runs a command line through the command interpreter with the console as its standard output
  // and its standard error into error_output (the first kMaxErrorOutput bytes), under the same
  // time limit; status: the interpreter's exit status or kCommandTimedOut. An error when the
  // interpreter could not be started.
  virtual int run_system(const std::string& command, unsigned time_limit_ms,
                         std::string& error_output, int& status) = 0;

  // Visits, in the platform's order, the entries that match a wildcard pattern ("dir/*.zip") until
  // visit returns false. ENOENT when nothing matched.
  virtual int find_files(const std::string& pattern,
                         const std::function<bool(const FolderEntry&)>& visit) = 0;
  // File streams, in text mode with the line ends of Windows (CR LF on disk, LF in the program) or
  // in binary mode: the stream's fail() is set when the file cannot be opened; a write that does
  // not reach the file fails the stream, at the latest when it is flushed. Output truncates unless
  // append is set.
  virtual std::unique_ptr<std::istream> open_input(const std::string& path, FileMode mode);
  virtual std::unique_ptr<std::ostream> open_output(const std::string& path, bool append,
                                                    FileMode mode);
  // Why path cannot be opened now, as the error code of the system's own open (for writing: of
  // the file, or of its folder when the file is not there yet); 0 when it can. Asked after a stream
  // failed to open, for the log.
  virtual int open_error(const std::string& path, bool for_writing) = 0;
  // The system's own text for an error code of these calls, with the code: "errno:2 No such file
  // or directory"; on Windows "GetLastError:2 " and FormatMessage's text in the system's language.
  virtual std::string error_text(int code) = 0;
  // An entry in the system's event log: on Windows the Application log under the source
  // "zivo_watch" (ReportEventW, the text as the one inserted string, in UTF-16), on Linux syslog
  // (facility user, ident "zivo_watch", in UTF-8). 0, or the system's error code.
  virtual int report_event(EventType type, unsigned id, const std::string& text) = 0;
  // Creates (or empties) a file to be written as bytes.
  virtual int create_file(const std::string& path, std::unique_ptr<OutputFile>& file) = 0;
  // As _mkdir, _stat and remove, with their errno.
  virtual int make_folder(const std::string& path) = 0;
  virtual int stat_path(const std::string& path) = 0;
  virtual int remove_file(const std::string& path) = 0;
  // Renames a file, replacing a file of the new name (Windows: MoveFileEx).
  virtual int rename_file(const std::string& from, const std::string& to) = 0;

  // Takes an exclusive lock on a file, creating it if need be (Windows: the file opened without
  // sharing; elsewhere: flock). kLockHeldElsewhere when another process holds it.
  virtual int lock_file(const std::string& path, std::unique_ptr<FileLock>& lock) = 0;

  // The long form of an existing path (Windows: GetLongPathNameA, so that an 8.3 name compares
  // as its long name); the path as it is where there is none.
  virtual std::string long_path_name(const std::string& path) = 0;

  // True when bytes (one or two) are one character of code page 932 that the system can show (an
  // unassigned code is not).
  virtual bool is_cp932_character(const std::string& bytes) = 0;

  // The current folder, and a change of it.
  virtual std::string current_folder() = 0;
  virtual int change_folder(const std::string& path) = 0;

  // Full path of the running program.
  virtual int module_file_name(std::string& path) = 0;
  // Current local time.
  virtual int local_time(std::tm& out) = 0;
  virtual void pause(unsigned milliseconds) = 0;
  virtual std::optional<std::string> get_env(const std::string& name) = 0;

  // The network API: start-up (WSAStartup with version 2.0) and clean-up, name resolution of host
  // and service for TCP over any family (getaddrinfo's own error codes; a name not resolved
  // within limit_ms gives EAI_AGAIN), and sockets.
  virtual int network_startup() = 0;
  virtual void network_cleanup() = 0;
  virtual int resolve(const std::string& host, const std::string& service, unsigned limit_ms,
                      std::unique_ptr<ResolvedAddresses>& result) = 0;
  virtual int open_socket(int family, int socket_type, int protocol, SocketHandle& socket) = 0;
  // connect, waiting at most limit_ms for the peer's answer: past it ETIMEDOUT (WSAETIMEDOUT on
  // Windows), as when the operating system gives up. The socket is blocking again afterwards.
  virtual int connect_socket(SocketHandle socket, const AddressCandidate& candidate,
                             unsigned limit_ms) = 0;
  virtual int close_socket(SocketHandle socket) = 0;
  virtual ConnectFailure connect_failure(int error) = 0;
  // recv: what arrived (0 bytes when the peer closed the connection), or EAGAIN when nothing is
  // there yet on a non-blocking socket (on Windows too, for WSAEWOULDBLOCK).
  virtual int receive(SocketHandle socket, void* buffer, size_t length, int flags,
                      size_t& received) = 0;
  // Waits until the socket can be read (and, with for_writing, written) or milliseconds have
  // passed.
  virtual int wait_socket(SocketHandle socket, bool for_reading, bool for_writing,
                          unsigned milliseconds) = 0;
};

// The text that "cmd /c" is given for a command line: the line in one more pair of quotes. cmd
// removes the first and the last quote of a line that starts with one (unless the line is just
// one quoted program name), which would break a line such as "C:\x y\tool" -a "b"; with the
// extra pair, exactly the line as it was built is run.
std::string interpreter_line(const std::string& command);

// getenv of the running process, for the platforms' get_env.
std::optional<std::string> process_environment_value(const std::string& name);

// The platform in use. The program links the machine's own (native_seam.cc); the tests link one
// that they can replace with a fake.
Platform& platform();
// The machine's own platform.
Platform& native_platform();

// Keeps the process from loading a library that someone else can plant: on Windows, libraries
// loaded after the start come from the system folder alone, never from the program's folder, the
// current folder or PATH. Linux resolves every library the program links when it starts, and
// the program loads none later.
void restrict_library_loading();
