/*
 * Converted text collects in block_ and goes to the file whenever it reaches 64 KiB. written_
 * counts the bytes handed to the file, and record_start_ marks where the current record began, so
 * cancel_record can truncate back to it. After the first failed write, flush stops writing but
 * still advances written_.
 */
#include "collect/record_file.h"

#include <cstring>

namespace {

constexpr size_t kBlockSize = 64 * 1024;

}  // namespace

std::unique_ptr<RecordFile> RecordFile::create(const std::string& path) {
  std::unique_ptr<OutputFile> file;
  return platform().create_file(path, file) != 0 ? nullptr
                                                 : std::make_unique<RecordFile>(std::move(file));
}

void RecordFile::begin_record() {
  flush();
  // Clearing error_ here keeps one record's failure from carrying into the next.
  record_start_ = written_;
  error_ = 0;
}

void RecordFile::write(const char* data, size_t size) {
  const char* end = data + size;
  while (data < end) {
    const char* line_feed =
        static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
    const char* stop = line_feed == nullptr ? end : line_feed;
    block_.append(data, static_cast<size_t>(stop - data));
    if (line_feed != nullptr) {
      block_.append("\r\n", 2);
      ++stop;
    }
    data = stop;
    if (block_.size() >= kBlockSize) {
      flush();
    }
  }
}

void RecordFile::flush() {
  if (block_.empty()) {
    return;
  }
  if (error_ == 0) {
    error_ = file_->write(block_.data(), block_.size());
  }
  written_ += block_.size();
  block_.clear();
}

bool RecordFile::end_record() {
  flush();
  if (error_ == 0) {
    return true;
  }
  // error_ is restored after cutting back, so error() still reports the write that failed.
  int error = error_;
  cancel_record();
  error_ = error;
  return false;
}

void RecordFile::cancel_record() {
  block_.clear();
  written_ = record_start_;
  int error = file_->truncate(record_start_);
  if (error_ == 0) {
    error_ = error;
  }
}
