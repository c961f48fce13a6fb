/*
 * Works out the running program's folder from its module path, compares folders by a normalized
 * key, and can make the program's folder the current one. folder_of and folder_key scan byte by
 * byte and take a CP932 lead byte together with its trail byte, so a trail byte is never read as a
 * separator or folded as a letter.
 */
#include "util/program_path.h"

#include "log/log.h"
#include "platform/cp932.h"
#include "platform/platform.h"

std::string folder_of(const std::string& path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    // A lead byte in the last position has no trail byte to take, so it is examined as a character
    // of its own.
    if (is_cp932_lead_byte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
    } else if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) {
      end = i + 1;
    }
  }
  return path.substr(0, end);
}

bool program_folder(std::string& folder) {
  std::string module_path;
  int error = platform().module_file_name(module_path);
  if (error != 0) {
    write_log(ERROR, openv_check, text("GetModuleFileNameがエラーした。(", error, ")"));
    return false;
  }
  folder = folder_of(module_path);
  return true;
}

namespace {

std::string folder_key(const std::string& path) {
  std::string text = platform().long_path_name(path);
  std::string key;
  // Separators do not advance kept, so trailing ones are cut: "C:/Data//" becomes "c:\data\\\"
  // with kept 7, then "c:\data".
  size_t kept = 0;  // the key's length without separators at its end
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_cp932_lead_byte(c) && i + 1 < text.size()) {
      key += text.substr(i++, 2);
    } else {
      key += c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : text[i];
      if (key.back() == '\\') {
        continue;
      }
    }
    kept = key.size();
  }
  key.resize(kept);
  return key;
}

}  // namespace

bool same_folder(const std::string& a, const std::string& b) {
  return folder_key(a) == folder_key(b);
}

std::optional<std::string> enter_program_folder() {
  std::string module_path;
  if (platform().module_file_name(module_path) != 0) {
    return std::nullopt;
  }
  std::string folder = folder_of(module_path);
  // Nothing comes back when the folder has no separator, is already current, or cannot be entered,
  // so a value always means the current folder changed.
  if (folder.empty() || same_folder(platform().current_folder(), folder) ||
      platform().change_folder(folder) != 0) {
    return std::nullopt;
  }
  return folder;
}
