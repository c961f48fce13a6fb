/*
 * Copies a file through the platform's text-mode streams, reporting a failed open or I/O error as
 * an ERROR with that stream's state, and removes the program's temporary files, treating one that
 * is already gone as removed.
 */
#include "util/file_copy.h"

#include <cerrno>
#include <istream>
#include <ostream>

#include "log/log.h"
#include "log/message_texts.h"
#include "log/printable_text.h"
#include "platform/platform.h"

bool copy_file(const std::string& source, const std::string& destination) {
  // Both streams are opened before either is checked, so the destination is opened even when the
  // source cannot be.
  auto in = platform().open_input(source, FileMode::kText);
  auto out = platform().open_output(destination, false, FileMode::kText);
  if (in->fail()) {
    write_log(ERROR, openv_check,
              "Source file open error:" + source + file_state_text(source, *in, false));
    return false;
  }
  if (out->fail()) {
    write_log(
        ERROR, openv_check,
        "Destination file open error:" + destination + file_state_text(destination, *out, true));
    return false;
  }
  // An empty source is a complete copy: inserting a buffer that yields nothing would set the
  // destination's fail flag, so the insertion only runs when there is something to copy.
  if (in->peek() != std::char_traits<char>::eof()) {
    *out << in->rdbuf();
  }
  // Flushing before the fail checks makes a write error still held in the buffer show up in the
  // destination's state.
  out->flush();
  // The source is checked first, so when both failed only the read error is logged.
  if (in->fail()) {
    write_log(ERROR, openv_check, "Copy I/O error:" + source + file_state_text(source, *in, false));
    return false;
  }
  if (out->fail()) {
    write_log(ERROR, openv_check,
              "Copy I/O error:" + destination + file_state_text(destination, *out, true));
    return false;
  }
  return true;
}

bool remove_temporary_file(const std::string& path, uint8_t category) {
  int error = platform().remove_file(path);
  // ENOENT counts as removed, so removing the same path twice gives no WARN.
  if (error == 0 || error == ENOENT) {
    return true;
  }
  write_log(WARN, category,
            "一時ファイルを削除できなかった。(" + path + ")(" +
                printable_text(platform().error_text(error)) + ")");
  return false;
}
