// libFuzzer targets for every reader of outside input, each on the fake platform in a scratch
// folder of its own. One executable per target: ZIVO_FUZZ_TARGET names the function below.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/collection_cycle.h"
#include "archive/archive_list.h"
#include "archive/archive_sort.h"
#include "changes/config_changes.h"
#include "changes/ignore_patterns.h"
#include "collect/command_list.h"
#include "collect/serial_number.h"
#include "discovery/array_enumeration.h"
#include "discovery/environment.h"
#include "discovery/property_files.h"
#include "discovery/property_readers.h"
#include "discovery/raidinf_locator.h"
#include "discovery/watch_config.h"
#include "log/log.h"
#include "log/log_level.h"
#include "log/pass_event.h"
#include "report/report_list.h"
#include "ssh/kex_offer.h"
#include "ssh/known_hosts.h"
#include "support/fake_platform.h"
#include "util/text_lines.h"
#include "wincmd/command_line.h"

namespace fuzz {

// The fake platform and a scratch folder, made once per process under TMPDIR (fuzz/run.sh sets
// one that it removes afterwards); every message is formatted.
FakePlatform& scratch() {
  static FakePlatform* fake = [] {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr ? temporary : "/tmp") + "/zivo_fuzz_XXXXXX";
    std::filesystem::current_path(mkdtemp(pattern.data()));
    std::filesystem::create_directories("tmp_env");
    std::filesystem::create_directories("tmp/410001");
    std::filesystem::create_directories("rawdata");
    open_exec_log("/dev/null");
    log_output_level = TRACE;
    auto* platform = new FakePlatform;
    set_platform(platform);
    return platform;
  }();
  fake->unscripted_output.reset();
  // What one input ran is not kept for the next: memory that grows from run to run would be taken
  // for a leak and checked for one after every input.
  std::vector<std::string>().swap(fake->commands);
  return *fake;
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void log_level(const std::string& input) {
  write("log_config_for_k.ini", input);
  read_log_level();
}

void watch_config(const std::string& input) {
  write("watch_for_k.ini", input);
  WatchSettings settings;
  read_watch_config(settings, program_collection_steps().switches());
}

void search_file(const std::string& input) {
  scratch().unscripted_output = "";
  write("search_file_for_k.ini", input);
  std::string folder;
  locate_raidinf(folder);
}

// The pinned host keys, checked and looked up for an address as a login does.
void known_hosts(const std::string& input) {
  write(kKnownHostsFile, input);
  check_known_hosts_file();
  if (std::optional<PinnedHostKeys> pinned = PinnedHostKeys::read("127.0.3.11")) {
    pinned->host_key_methods(false);
    pinned->host_key_methods(true);
  }
}

// A controller's first bytes, its offer read from them and set against the session's.
void kex_offer(const std::string& input) {
  if (std::optional<KexOffer> server = read_kex_offer(input)) {
    first_mismatch(KexOffer{"curve25519-sha256", "ssh-ed25519", "aes128-gcm@openssh.com",
                            "aes128-ctr", "hmac-sha2-256", "hmac-sha2-256"},
                   *server);
  }
}

void property_files(const std::string& input) {
  for (const char* path : {"tmp_env/env.properties", "tmp_env/mappsetportset.properties",
                           "tmp/410001/GumIPaddress.properties"}) {
    write(path, input);
  }
  DiscoveredEnvironment environment;
  environment.disk_array_list[0].list_number = 1;
  environment.disk_array_list[0].folder_name = "410001";
  get_svp_ip_address(environment.svp_ip_address);
  get_port_number(environment.svp_port_number);
  get_array_ip_addresses(environment.disk_array_list, environment.unusable_folders);
}

// The outputs of set, dir/b, where and the volume scan: every command of discovery prints input.
void command_outputs(const std::string& input) {
  scratch().unscripted_output = input;
  scratch().environment["SVP_HOME"] = "C:\\svp";
  DiskArrayList arrays;
  std::string folder;
  std::vector<std::string> unusable;
  enumerate_arrays(arrays, unusable);
  find_property_files(true);
  locate_raidinf(folder);
}

// The list's parser alone: the report step around it is a conversation with fixed commands.
void report_list(const std::string& input) {
  for (const std::string& line : report_table(input)) {
    report_name_of(line);
  }
  lines_naming(split_lines(input), "20261212090307_ConfigReport_Zvn");
}

void serial_output(const std::string& input) {
  std::string serial;
  serial_from_output(input, serial);
}

void pool_output(const std::string& input) {
  std::istringstream pool(input);
  pool_volume_commands(pool);
}

// Archive names: each line of input names a file in rawdata.
void archive_names(const std::string& input) {
  std::filesystem::remove_all("rawdata");
  std::filesystem::create_directory("rawdata");
  std::istringstream lines(input);
  std::string name;
  for (int i = 0; i < 300 && std::getline(lines, name); ++i) {
    for (char& c : name) {
      c = c == '/' || c == '\0' ? '_' : c;
    }
    if (!name.empty() && name.size() < 200 && name != "." && name != "..") {
      write("rawdata/" + name, "");
    }
  }
  ArchiveInventory archives;
  DiskArrayList arrays;
  arrays[0].list_number = 1;
  arrays[0].serial_number = "412341";
  get_filename_in_directory(archives, "rawdata", kRawdataList);
  sort_log_list(archives, kRawdataList);
  get_invalid_serial_in_directory(archives, arrays, "rawdata");
}

// The change report: input is 7-Zip's listing of the earlier archive, the previous configinfo
// file, the current one and the ignore patterns, each part ended by a line "\x01".
void config_changes(const std::string& input) {
  std::string parts[4];
  size_t at = 0;
  for (std::string& part : parts) {
    size_t end = input.find("\n\x01\n", at);
    part = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? input.size() : end + 3;
  }
  forget_pass_event();  // a changed configuration is noted for the pass's event entry
  const std::string work = "rawdata/RIZAvazuve_412341_20261214010000";
  std::filesystem::remove_all("rawdata");
  std::filesystem::create_directories(work);
  write("rawdata/RIZAvazuve_412341_20261213010000.zip", "");
  const std::string archive = "\"rawdata\\RIZAvazuve_412341_20261213010000.zip\"";
  scratch().script("7za.exe l -slt " + archive, parts[0]);
  scratch().script("7za.exe e -so " + archive + " \"412341_20261213010001_configinfo.txt\"",
                   parts[1]);
  write(work + "/412341_20261214010001_configinfo.txt", parts[2]);
  write(kIgnorePatternsFile, parts[3]);
  DiscoveredEnvironment environment;
  environment.disk_array_list[0].folder_name = "410001";
  collect_config_changes(
      {environment, environment.disk_array_list[0], nullptr, CheckedSerial::check("412341"),
       "rawdata\\RIZAvazuve_412341_20261214010000",
       "rawdata\\RIZAvazuve_412341_20261214010000\\412341_20261214010001_configinfo.txt"});
}

void wincmd_line(const std::string& input) {
  std::string line =
      expand_variables(apply_c_switch_quote_rule(input, [](const std::string&) { return true; }));
  for (const Pipeline& pipeline : split_pipelines(line)) {
    for (const std::string& stage : pipeline.commands) {
      std::vector<Redirection> redirections;
      split_words(remove_escapes(take_redirections(stage, redirections)));
    }
  }
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::scratch();
  fuzz::ZIVO_FUZZ_TARGET(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
