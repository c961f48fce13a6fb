// writer.exe: leaves a copy of itself running that writes lines to the standard output it
// inherited for as long as anyone reads them, and ends once it has begun; the helper that a dump
// batch file leaves running on its output.
#include <windows.h>

#include <cstdio>
#include <cstring>

// Set by the copy once it has written: then the output is full when the batch file ends.
constexpr const char* kStarted = "zivo_writer_started";

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
    // Large writes, so that the output never runs dry for its reader.
    static char block[256 * 1024];
    for (size_t i = 0; i < sizeof block; i += 2) {
      block[i] = 'y';
      block[i + 1] = '\n';
    }
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE started = OpenEventA(EVENT_MODIFY_STATE, FALSE, kStarted);
    DWORD written = 0;
    while (WriteFile(out, block, sizeof block, &written, nullptr)) {
      if (started != nullptr) {
        SetEvent(started);
      }
    }
    return 0;
  }
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  char command[MAX_PATH + 16];
  std::snprintf(command, sizeof command, "\"%s\" --child", path);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE started = CreateEventA(nullptr, TRUE, FALSE, kStarted);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 1;
  }
  WaitForSingleObject(started, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
