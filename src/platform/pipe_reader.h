// A command's standard output read line by line as the Windows runtime's text mode reads it (CR LF
// arrives as LF), from whatever source the platform reads its pipe with.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

// How long, and how much, a command's output is read once its interpreter has ended: what stood
// in the pipe then and what a helper it left running writes soon after. A helper that writes on
// for ever would otherwise hold the step beyond every limit.
constexpr std::chrono::milliseconds kReadAfterEnd{2000};
// Once the interpreter has ended, the output is at its end when nothing came for this long: a
// helper that writes on is not taken for done in the instant it waits for the processor.
constexpr std::chrono::milliseconds kQuietAfterEnd{100};
constexpr size_t kReadAfterEndBytes = 4 * 1024 * 1024;

// The reading of a pipe after its interpreter ended, as both platforms bound it.
class ReadAfterEnd {
 public:
  bool interpreter_ended() const { return ended_; }
  // The interpreter is gone: from now on the reading has kReadAfterEnd.
  void mark_end();
  // True while the reading may go on; false, with the output counted as cut, once the interpreter
  // has ended and kReadAfterEnd has passed or kReadAfterEndBytes were read since.
  bool may_read();
  // So many bytes were read.
  void count(size_t bytes) { bytes_ += ended_ ? bytes : 0; }
  // True when the reading was stopped while the pipe still had something to give.
  bool cut() const { return cut_; }

 private:
  bool ended_ = false;
  bool cut_ = false;
  size_t bytes_ = 0;
  std::chrono::steady_clock::time_point deadline_;
};

class PipeReader {
 public:
  // Fills up to size bytes and tells how many; 0 once the output is at its end.
  using ReadSome = std::function<size_t(char* data, size_t size)>;

  explicit PipeReader(ReadSome read_some);

  // As fgets: reads at most size - 1 bytes, up to and including a line feed, and ends the text
  // with a NUL. False when the output is at its end.
  bool read_line(char* buffer, int size);

 private:
  // The next byte, or -1 at the end; peek leaves it where it is.
  int next_byte();
  int peek_byte();
  bool fill();

  ReadSome read_some_;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
};

// A command's pipe as both platforms read it: lines through a PipeReader from the platform's
// Source (read_some, cut), and what close() leaves for status_ and error_output_. Each platform
// adds how it ends the interpreter in close().
template <typename Source>
class SourcedPipe : public CommandPipe {
 public:
  bool read_line(char* buffer, int size) override { return reader_.read_line(buffer, size); }
  std::string error_output() const override { return error_output_; }
  bool output_cut() const override { return source_.cut(); }

 protected:
  template <typename... SourceArguments>
  explicit SourcedPipe(SourceArguments... arguments)
      : source_(arguments...),
        reader_([this](char* data, size_t size) { return source_.read_some(data, size); }) {}

  Source source_;
  PipeReader reader_;
  int status_ = -1;
  std::string error_output_;
};
