/*
 * Byte-level text changes for code page 932 that never touch the trail byte of a double-byte
 * character, so a 0x5C trail is not taken for a backslash and an ASCII-range trail is not lowered.
 */
#include "platform/cp932.h"

#include <algorithm>
#include <utility>

bool is_cp932_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

namespace {

// Text with change applied to every single-byte character; the trail bytes of double-byte
// characters (which may look like '\\' or a letter) are left alone.
template <typename Change>
std::string change_single_bytes(std::string text, Change change) {
  for (size_t i = 0; i < text.size(); ++i) {
    // A lead byte in the last position has no trail and is passed to change like any single byte.
    if (is_cp932_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      ++i;
    } else {
      text[i] = change(text[i]);
    }
  }
  return text;
}

}  // namespace

std::string to_posix_path(const std::string& path) {
  return change_single_bytes(path, [](char c) { return c == '\\' ? '/' : c; });
}

bool precedes_in_folder_order(const std::string& a, const std::string& b) {
  auto upper = [](char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Upper case before comparing unsigned bytes puts "a" before "_" (0x41 against 0x5F), where a
    // plain byte compare would not.
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
  };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return upper(x) < upper(y); });
}

std::string ascii_lower(std::string text) {
  return change_single_bytes(std::move(text), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
}
