// Readers of the property files that discovery copied into tmp_env and tmp: the management
// server's address, the port raidinf must use, and each array's controller addresses.
#include <algorithm>
#include <optional>
#include <string>

#include "discovery/discovery.h"
#include "discovery/retry.h"
#include "log/log.h"
#include "util/file_copy.h"
#include "util/text_lines.h"

namespace {

constexpr const char* kHostKey = "com.storage.sanproject.registry.host=";
constexpr const char* kPortKey = "port.setting.RMIClassLoaderHttps.localport=";
constexpr const char* kControllerKeys[2] = {"com.storage.sanproject.addr.gum1=",
                                            "com.storage.sanproject.addr.gum2="};

void log_openv(uint8_t level, const std::string& message) {
  write_log(level, openv_check, message);
}

// Opens a copied property file under the retry rule; the failure text precedes the stream state.
std::unique_ptr<std::istream> open_property_file(const std::string& path,
                                                 const std::string& failure_text) {
  auto file = open_input_with_retries(
      path, [&](int, const std::ios& stream) { return failure_text + stream_state_text(stream); });
  if (!file) {
    log_openv(ERROR, "ファイルの読み込み不可");
  }
  return file;
}

// The value of a line matching key: the line without the key's length of characters. The key
// is expected to begin the line; text in front of it shifts the value.
std::string value_of(const std::string& line, const std::string& key) {
  return line.size() > key.size() ? line.substr(key.size()) : std::string();
}

// Property files escape characters with a backslash, as in an address with escaped colons.
std::string without_backslashes(std::string value) {
  value.erase(std::remove(value.begin(), value.end(), '\\'), value.end());
  return value;
}

// The value of the first line that holds key; nothing when no line does.
std::optional<std::string> first_value(std::istream& file, const std::string& key) {
  std::string line;
  while (read_line(file, line)) {
    if (line.find(key) != std::string::npos) {
      return value_of(line, key);
    }
  }
  return std::nullopt;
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
      if (line.find(kControllerKeys[controller]) == std::string::npos) {
        continue;
      }
      std::string value = without_backslashes(value_of(line, kControllerKeys[controller]));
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

int get_svp_ip_address() {
  auto file = open_property_file("tmp_env\\env.properties",
                                 "StorageConsoleの環境定義ファイルの読み込みに失敗した。");
  if (!file) {
    return -1;
  }
  log_openv(DEBUG, "StorageConsoleの環境定義ファイルの読み込みに成功した。");
  svp_ip_address = without_backslashes(first_value(*file, kHostKey).value_or(""));
  if (svp_ip_address.empty()) {
    log_openv(ERROR, "IPアドレスの取得に失敗した");
    return -1;
  }
  log_openv(DEBUG, "SVP/MPCのIPアドレス取得に成功:" + svp_ip_address);
  return 0;
}

int get_port_number() {
  auto file = open_property_file("tmp_env\\mappsetportset.properties",
                                 "ポート番号環境定義ファイルの読み込みに失敗した。");
  if (!file) {
    return -1;
  }
  log_openv(DEBUG, "ポート番号環境定義ファイルの読み込みに成功した。");
  if (auto value = first_value(*file, kPortKey)) {
    svp_port_number = *value;
    log_openv(DEBUG, "TCPポート番号:" + svp_port_number);
  }
  if (svp_port_number.empty()) {
    log_openv(ERROR, "TCPポート番号の取得に失敗した");
    return -1;
  }
  log_openv(DEBUG, "TCPポート番号取得に成功");
  return 0;
}

int get_array_ip_addresses() {
  for (DiskArrayEntry& entry : disk_array_list) {
    if (entry.list_number != 0 && !read_controller_addresses(entry)) {
      return -1;
    }
  }
  log_openv(DEBUG, "装置のIPアドレス取得に成功");
  return 0;
}
