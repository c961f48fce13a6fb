// Readers of the property files that discovery copied into tmp_env and tmp: the management
// server's address, the port raidinf must use, and each array's controller addresses.
#include "discovery/property_readers.h"

#include <algorithm>
#include <optional>
#include <string>

#include "discovery/discovery_retry.h"
#include "discovery/environment.h"
#include "discovery/property_line.h"
#include "log/log.h"
#include "log/message_texts.h"
#include "util/text_lines.h"

namespace {

constexpr const char* kHostKey = "com.storage.sanproject.registry.host=";
constexpr const char* kPortKey = "port.setting.RMIClassLoaderHttps.localport=";
constexpr const char* kControllerKeys[2] = {"com.storage.sanproject.addr.gum1=",
                                            "com.storage.sanproject.addr.gum2="};

// Opens a copied property file under the retry rule; the failure text precedes the stream state.
std::unique_ptr<std::istream> open_property_file(const std::string& path,
                                                 const std::string& failure_text) {
  auto file = open_discovery_input(path, [&](int, const std::ios& stream) {
    return failure_text + file_state_text(path, stream, false);
  });
  if (!file) {
    log_openv(ERROR, "ファイルの読み込み不可");
    log_openv(ERROR, file_cause_text(path, false));
  }
  return file;
}

// Property files escape characters with a backslash, as in an address with escaped colons.
std::string without_backslashes(std::string value) {
  value.erase(std::remove(value.begin(), value.end(), '\\'), value.end());
  return value;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_ipv4_address(const std::string& text) {
  int parts = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = std::min(text.find('.', start), text.size());
    std::string part = text.substr(start, end - start);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), is_digit) ||
        std::stoi(part) > 255 || ++parts > 4) {
      return false;
    }
    start = end + 1;
  }
  return parts == 4;
}

// Hexadecimal groups and colons, an IPv4 address at the end allowed.
bool is_ipv6_address(const std::string& text) {
  return text.size() <= 45 && std::count(text.begin(), text.end(), ':') >= 2 &&
         text.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos;
}

// Labels of letters, digits and hyphens, none starting or ending with a hyphen; the last one not
// all digits (that would be a broken IPv4 address).
bool is_host_name(const std::string& text) {
  if (text.empty() || text.size() > 253 ||
      text.find_first_not_of("0123456789", text.rfind('.') + 1) == std::string::npos) {
    return false;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = std::min(text.find('.', start), text.size());
    std::string label = text.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
        label.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") !=
            std::string::npos) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// The management server's address goes into raidinf's command lines: only what looks like an
// address or a host name is taken.
bool is_server_address(const std::string& text) {
  return is_ipv4_address(text) || is_ipv6_address(text) || is_host_name(text);
}

// 1 to 5 digits, 1 to 65535.
bool is_port_number(const std::string& text) {
  return !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), is_digit) &&
         std::stoi(text) >= 1 && std::stoi(text) <= 65535;
}

// The value of the first line that holds key; nothing when no line does.
std::optional<std::string> first_value(std::istream& file, const std::string& key) {
  std::string line;
  while (read_line(file, line)) {
    if (auto value = property_value(line, key)) {
      return value;
    }
  }
  return std::nullopt;
}

// One setting of a copied property file: the value of the first line that holds its key.
struct PropertySetting {
  const char* path;
  const char* file;  // the file as its messages name it
  const char* key;
  std::string (*clean)(const std::string& value);
  bool (*usable)(const std::string& value);
  const char* value_text;     // DEBUG before the value as read, or nullptr
  const char* unusable_text;  // WARN before a value that cannot be used
  const char* missing_text;   // ERROR when there is no usable value
};

// An address may escape its colons.
std::string clean_address(const std::string& value) {
  return trim_blanks(without_backslashes(value));
}

std::string clean_port(const std::string& value) {
  return trim_blanks(value);
}

constexpr PropertySetting kServerAddress{"tmp_env\\env.properties",
                                         "StorageConsoleの環境定義ファイル",
                                         kHostKey,
                                         clean_address,
                                         is_server_address,
                                         nullptr,
                                         "SVP/MPCのIPアドレスとして使えない値:",
                                         "IPアドレスの取得に失敗した"};
constexpr PropertySetting kPortNumber{"tmp_env\\mappsetportset.properties",
                                      "ポート番号環境定義ファイル",
                                      kPortKey,
                                      clean_port,
                                      is_port_number,
                                      "TCPポート番号:",
                                      "TCPポート番号として使えない値:",
                                      "TCPポート番号の取得に失敗した"};

// The usable value of a setting; nothing, with an ERROR, when the file cannot be read or holds
// none.
std::optional<std::string> read_setting(const PropertySetting& setting) {
  auto file =
      open_property_file(setting.path, std::string(setting.file) + "の読み込みに失敗した。");
  if (!file) {
    return std::nullopt;
  }
  log_openv(DEBUG, std::string(setting.file) + "の読み込みに成功した。");
  std::string value;
  if (auto found = first_value(*file, setting.key)) {
    value = setting.clean(*found);
    if (setting.value_text != nullptr) {
      log_openv(DEBUG, setting.value_text + value);
    }
  }
  if (!value.empty() && !setting.usable(value)) {
    log_openv(WARN, setting.unusable_text + value);
    value.clear();
  }
  if (value.empty()) {
    log_openv(ERROR, setting.missing_text);
    return std::nullopt;
  }
  return value;
}

// Reads the controller addresses of one array; false when neither could be read.
bool read_controller_addresses(DiskArrayEntry& entry) {
  const std::string& name = entry.folder_name;
  log_openv(DEBUG, name + "の装置環境定義ファイルの読み込み開始");
  auto file =
      open_property_file("tmp\\" + name + "\\GumIPaddress.properties",
                         "識別番号:" + name + "の装置環境定義ファイルの読み込みに失敗した。");
  if (!file) {
    return false;
  }
  log_openv(DEBUG, "識別番号:" + name + "の装置環境定義ファイルの読み込みに成功した。" +
                       stream_state_text(*file));
  bool found[2] = {false, false};
  std::string line;
  while (read_line(*file, line)) {
    for (int controller = 0; controller < 2; ++controller) {
      std::optional<std::string> found_value = property_value(line, kControllerKeys[controller]);
      if (!found_value) {
        continue;
      }
      std::string value = trim_blanks(without_backslashes(*found_value));
      std::string label = text("CTL", controller + 1);
      if (value.empty()) {
        log_openv(WARN, label + "のIPアドレスの取得に失敗した");
        continue;
      }
      entry.ctl_ip[controller] = value;
      found[controller] = true;
      log_openv(DEBUG, label + "のIPアドレスの取得に成功した " + label + " IP=" + value);
    }
  }
  if (!found[0] && !found[1]) {
    log_openv(ERROR, "識別番号:" + name + "のCTLのIPアドレスが1つも取得できない");
    return false;
  }
  return true;
}

}  // namespace

int get_svp_ip_address(std::string& svp_ip_address) {
  std::optional<std::string> value = read_setting(kServerAddress);
  if (!value) {
    return -1;
  }
  svp_ip_address = *value;
  log_openv(DEBUG, "SVP/MPCのIPアドレス取得に成功:" + svp_ip_address);
  return 0;
}

int get_port_number(std::string& svp_port_number) {
  std::optional<std::string> value = read_setting(kPortNumber);
  if (!value) {
    return -1;
  }
  svp_port_number = *value;
  log_openv(DEBUG, "TCPポート番号取得に成功");
  return 0;
}

int get_array_ip_addresses(DiskArrayList& disk_array_list,
                           std::vector<std::string>& unusable_folders) {
  bool reachable = false;
  for (DiskArrayEntry& entry : disk_array_list) {
    if (entry.list_number == 0) {
      continue;
    }
    if (read_controller_addresses(entry)) {
      reachable = true;
    } else {
      unusable_folders.push_back(entry.folder_name);
      entry = DiskArrayEntry();
    }
  }
  if (!reachable) {
    return -1;
  }
  log_openv(DEBUG, "装置のIPアドレス取得に成功");
  return 0;
}
