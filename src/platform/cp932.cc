#include "platform/cp932.h"

bool is_cp932_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::string to_posix_path(const std::string& path) {
  std::string result = path;
  for (size_t i = 0; i < result.size(); ++i) {
    if (is_cp932_lead_byte(static_cast<unsigned char>(result[i])) && i + 1 < result.size()) {
      ++i;
    } else if (result[i] == '\\') {
      result[i] = '/';
    }
  }
  return result;
}
