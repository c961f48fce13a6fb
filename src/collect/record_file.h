// A text file written record by record as it arrives, with the line ends of Windows: every LF
// becomes CR LF, in blocks. A record that fails halfway is cut off again, so the file holds
// exactly the records that were completed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

class RecordFile {
 public:
  // Creates (or empties) the file; nullptr when it cannot be opened.
  static std::unique_ptr<RecordFile> create(const std::string& path);

  // Starts a record at the current end of the file.
  void begin_record();
  // Adds text to the record; a failure shows at end_record.
  void write(const char* data, size_t size);
  void write(const std::string& text) { write(text.data(), text.size()); }
  // Completes the record: true when all of it reached the file. After a failure the record is
  // cut off again.
  bool end_record();
  // Cuts the file back to where the record began.
  void cancel_record();
  // The error code of the first failed write.
  int error() const { return error_; }

  explicit RecordFile(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

 private:
  void flush();

  std::unique_ptr<OutputFile> file_;
  std::string block_;     // converted bytes not yet written
  uint64_t written_ = 0;  // bytes in the file
  uint64_t record_start_ = 0;
  int error_ = 0;
};
