/*
 * Wraps a raw descriptor as an OutputFile, mapping each operation onto the Windows runtime's
 * underscore calls or the POSIX ones, and reporting failure as an errno value, 0 on success.
 */
#include "platform/descriptor_file.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace {

// The runtime's calls under one set of names.
#ifdef _WIN32
long long write_some(int fd, const char* data, size_t size) {
  // _write takes an unsigned count, so one call writes at most 1 GiB; write loops for the rest.
  return _write(fd, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}
bool cut(int fd, long long size) {
  return _chsize_s(fd, size) == 0 && _lseeki64(fd, size, SEEK_SET) == size;
}
bool flush(int fd) {
  return _commit(fd) == 0;  // FlushFileBuffers
}
int close_descriptor(int fd) {
  return _close(fd);
}
#else
long long write_some(int fd, const char* data, size_t size) {
  return ::write(fd, data, size);
}
bool cut(int fd, long long size) {
  return ftruncate(fd, static_cast<off_t>(size)) == 0 &&
         lseek(fd, static_cast<off_t>(size), SEEK_SET) == size;
}
bool flush(int fd) {
  return fsync(fd) == 0;
}
int close_descriptor(int fd) {
  return ::close(fd);
}
#endif

}  // namespace

int DescriptorFile::write(const char* data, size_t size) {
  while (size > 0) {
    long long written = write_some(fd_, data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A call that wrote nothing, or failed without setting errno, is reported as EIO, so the
    // caller never gets 0 for an unfinished write.
    if (written <= 0) {
      return written < 0 && errno != 0 ? errno : EIO;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

int DescriptorFile::truncate(uint64_t size) {
  return cut(fd_, static_cast<long long>(size)) ? 0 : errno;
}

int DescriptorFile::flush_to_disk() {
  return flush(fd_) ? 0 : errno;
}

int DescriptorFile::close() {
  if (fd_ < 0) {
    return 0;
  }
  int rc = close_descriptor(fd_);
  // The descriptor is given up even when closing fails, so a second close, such as the
  // destructor's, returns 0.
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}
