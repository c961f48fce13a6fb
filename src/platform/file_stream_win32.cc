// On Windows the runtime's own text mode does the line-end work.
#include <fstream>

#include "platform/file_stream.h"

namespace {

// Only FileMode::kBinary adds std::ios::binary; every other mode leaves the stream in text mode.
std::ios::openmode with(FileMode mode, std::ios::openmode openmode) {
  return mode == FileMode::kBinary ? openmode | std::ios::binary : openmode;
}

}  // namespace

std::unique_ptr<std::istream> open_file_input(const std::string& path, FileMode mode) {
  return std::make_unique<std::ifstream>(path, with(mode, std::ios::in));
}

std::unique_ptr<std::ostream> open_file_output(const std::string& path, bool append,
                                               FileMode mode) {
  // With append set, std::ios::app writes after an existing file's end; otherwise std::ios::trunc
  // empties it. Either way a missing file is created.
  return std::make_unique<std::ofstream>(path,
                                         with(mode, append ? std::ios::app : std::ios::trunc));
}
