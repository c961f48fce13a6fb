// File streams for POSIX that behave as the Windows runtime's: in text mode CR LF reads as '\n' and
// '\n' is written as CR LF. Paths are taken in the system's form, backslashes included.
#include <cstdio>
#include <istream>
#include <ostream>
#include <streambuf>

#include "platform/cp932.h"
#include "platform/file_stream.h"

namespace {

class FileBuf : public std::streambuf {
 public:
  FileBuf(std::FILE* file, FileMode mode) : file_(file), text_(mode == FileMode::kText) {}
  ~FileBuf() override {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }
  FileBuf(const FileBuf&) = delete;
  FileBuf& operator=(const FileBuf&) = delete;

  bool is_open() const { return file_ != nullptr; }

 protected:
  int_type underflow() override {
    if (file_ == nullptr) {
      return traits_type::eof();
    }
    size_t count = std::fread(buffer_, 1, sizeof buffer_, file_);
    if (count == 0) {
      return traits_type::eof();
    }
    if (text_) {
      count = join_line_ends(count);
    }
    setg(buffer_, buffer_, buffer_ + count);
    return traits_type::to_int_type(buffer_[0]);
  }

  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    return put_char(traits_type::to_char_type(c)) ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::streamsize written = 0;
    while (written < count && put_char(text[written])) {
      ++written;
    }
    return written;
  }

  int sync() override { return file_ != nullptr && std::fflush(file_) == 0 ? 0 : -1; }

 private:
  bool put_char(char c) {
    if (file_ == nullptr) {
      return false;
    }
    if (text_ && c == '\n' && std::fputc('\r', file_) == EOF) {
      return false;
    }
    return std::fputc(static_cast<unsigned char>(c), file_) != EOF;
  }

  // Turns each CR LF of the first count bytes into LF and returns the new count. A CR at the end
  // of the chunk looks at the next byte of the file.
  size_t join_line_ends(size_t count) {
    size_t out = 0;
    for (size_t in = 0; in < count; ++in) {
      if (buffer_[in] == '\r') {
        if (in + 1 < count) {
          if (buffer_[in + 1] == '\n') {
            continue;
          }
        } else {
          int next = std::fgetc(file_);
          if (next == '\n') {
            buffer_[out++] = '\n';
            continue;
          }
          if (next != EOF) {
            std::ungetc(next, file_);
          }
        }
      }
      buffer_[out++] = buffer_[in];
    }
    return out;
  }

  std::FILE* file_;
  bool text_;
  char buffer_[4096];
};

template <typename Stream>
class FileStream : public Stream {
 public:
  FileStream(std::FILE* file, FileMode mode) : Stream(nullptr), buf_(file, mode) {
    this->rdbuf(&buf_);
    if (!buf_.is_open()) {
      this->setstate(std::ios_base::failbit);
    }
  }

 private:
  FileBuf buf_;
};

}  // namespace

std::unique_ptr<std::istream> open_file_input(const std::string& path, FileMode mode) {
  return std::make_unique<FileStream<std::istream>>(std::fopen(to_posix_path(path).c_str(), "rb"),
                                                    mode);
}

std::unique_ptr<std::ostream> open_file_output(const std::string& path, bool append,
                                               FileMode mode) {
  return std::make_unique<FileStream<std::ostream>>(
      std::fopen(to_posix_path(path).c_str(), append ? "ab" : "wb"), mode);
}
