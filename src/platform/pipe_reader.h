// A command's standard output read line by line as the Windows runtime's text mode reads it (CR LF
// arrives as LF), from whatever source the platform reads its pipe with.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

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
