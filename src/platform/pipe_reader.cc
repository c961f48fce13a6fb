/*
 * Turns a ReadSome source into fgets-style lines through a 64 KiB buffer, refilled only once it is
 * emptied, and drops the CR of each CR LF pair. ReadAfterEnd bounds the reading after the
 * interpreter ends, both in time and in bytes counted.
 */
#include "platform/pipe_reader.h"

namespace {

constexpr size_t kChunkSize = 64 * 1024;

}  // namespace

void ReadAfterEnd::mark_end() {
  if (!ended_) {
    ended_ = true;
    deadline_ = std::chrono::steady_clock::now() + kReadAfterEnd;
  }
}

bool ReadAfterEnd::may_read() {
  // cut_ latches, so once reading has been stopped every later call answers false.
  cut_ = cut_ || (ended_ &&
                  (bytes_ >= kReadAfterEndBytes || std::chrono::steady_clock::now() >= deadline_));
  return !cut_;
}

PipeReader::PipeReader(ReadSome read_some)
    : read_some_(std::move(read_some)), buffer_(kChunkSize) {}

bool PipeReader::fill() {
  if (at_end_) {
    return false;
  }
  size_t count = read_some_(buffer_.data(), buffer_.size());
  if (count == 0) {
    at_end_ = true;
    return false;
  }
  begin_ = 0;
  end_ = count;
  return true;
}

int PipeReader::peek_byte() {
  if (begin_ == end_ && !fill()) {
    return -1;
  }
  return static_cast<unsigned char>(buffer_[begin_]);
}

int PipeReader::next_byte() {
  int c = peek_byte();
  if (c >= 0) {
    ++begin_;
  }
  return c;
}

bool PipeReader::read_line(char* buffer, int size) {
  int length = 0;
  while (length < size - 1) {
    int c = next_byte();
    if (c < 0) {
      break;
    }
    // A CR is dropped only when an LF follows it. The peek may refill the buffer, and a CR at the
    // very end of the output is kept.
    if (c == '\r' && peek_byte() == '\n') {
      continue;
    }
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') {
      break;
    }
  }
  buffer[length] = '\0';
  return length > 0;
}
