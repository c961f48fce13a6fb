#include "discovery/discovery.h"

#include "discovery/array_enumeration.h"
#include "discovery/property_files.h"
#include "discovery/property_readers.h"
#include "discovery/raidinf_locator.h"
#include "discovery/watch_config.h"
#include "log/log.h"

namespace {

// Reads what the copied property files say, one after the other; false, with the reader's
// message, on the first failure.
bool read_properties(DiscoveredEnvironment& environment) {
  if (get_svp_ip_address(environment.svp_ip_address) != 0) {
    log_openv(ERROR, "SVP/MPCのIPアドレス取得に失敗した。");
    return false;
  }
  if (get_port_number(environment.svp_port_number) != 0) {
    log_openv(ERROR, "ポート番号の取得に失敗した。");
    return false;
  }
  if (get_array_ip_addresses(environment.disk_array_list, environment.unusable_folders) != 0) {
    log_openv(ERROR, "装置のIPアドレス取得に失敗した。");
    return false;
  }
  return true;
}

Discovery failed() {
  log_openv(ERROR, "装置情報の取得に失敗した。");
  return Discovery::kFailed;
}

}  // namespace

Discovery discover_environment(DiscoveredEnvironment& environment,
                               const std::vector<SwitchSetting>& step_switches) {
  environment = DiscoveredEnvironment();
  log_openv(TRACE, "watch_for_k.iniファイルの記述内容を確認する。");
  read_watch_config(environment.watch_settings, step_switches);
  // The one place where the collection switch counts: without it, nothing is copied and no
  // array is looked at.
  const bool collect = environment.watch_settings.start_collection();
  if (!find_property_files(collect) || !locate_raidinf(environment.raidinf_folder)) {
    return failed();
  }
  if (!collect) {
    log_openv(INFO,
              "watch_for_k.iniファイルでログ収集を実施が許可されていないので、実行を終了する。");
    return Discovery::kNotPermitted;
  }
  if (!enumerate_arrays(environment.disk_array_list, environment.unusable_folders)) {
    return failed();
  }
  return read_properties(environment) ? Discovery::kCollect : Discovery::kFailed;
}
