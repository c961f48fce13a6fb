#include "util/program_path.h"

#include "log/log.h"
#include "platform/cp932.h"
#include "platform/platform.h"

std::string folder_of(const std::string& path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (is_cp932_lead_byte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
    } else if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) {
      end = i + 1;
    }
  }
  return path.substr(0, end);
}

bool install_folder(std::string& folder) {
  std::string module_path;
  unsigned long error = 0;
  if (!platform().module_file_name(module_path, error)) {
    write_log(ERROR, openv_check, text("GetModuleFileNameがエラーした。(", error, ")"));
    return false;
  }
  folder = folder_of(module_path);
  return true;
}
