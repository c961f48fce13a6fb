#include "app/collection_cycle.h"

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "app/publication.h"
#include "archive/archive.h"
#include "changes/config_changes.h"
#include "collect/command_list.h"
#include "collect/serial_number.h"
#include "discovery/environment.h"
#include "dump/dump.h"
#include "log/log.h"
#include "log/message_texts.h"
#include "log/pass_event.h"
#include "platform/cp932.h"
#include "platform/platform.h"
#include "report/config_report.h"
#include "report/report_target.h"
#include "ssh/known_hosts.h"
#include "ssh/ssh_session.h"
#include "util/archive_name.h"
#include "util/command_line.h"
#include "util/exec_command.h"
#include "util/retry.h"
#include "util/text_lines.h"

namespace {

// What the collection of one pass works with.
struct Pass {
  DiscoveredEnvironment& environment;
  ArchiveInventory& archives;
  const CollectionSteps& steps;
  // The folder of the array that first answered each serial number in this pass, by the serial
  // in lower case: Windows names folders and archives without case.
  std::map<std::string, std::string>& serial_folders;
};

// The account goes into raidinf's login command line: one that quoting cannot carry is not used
// at all. The message names the setting, never the password itself.
bool choose_credentials(WatchSettings& watch_settings) {
  if (watch_settings.user.empty() || watch_settings.password.empty()) {
    watch_settings.user = kDefaultUser;
    watch_settings.password = kDefaultPassword;
    log_storage(DEBUG, "デフォルトユーザで実施");
  } else {
    log_storage(DEBUG, "任意ユーザで実施");
  }
  for (const auto& [name, value] :
       {std::pair<const char*, const std::string&>{"user", watch_settings.user},
        {"password", watch_settings.password}}) {
    if (!is_safe_argument(value)) {
      log_storage(ERROR, std::string("watch_for_k.iniの") + name +
                             "に使えない文字(\" % 制御文字 末尾の\\)が含まれているため、"
                             "ログ収集を実施しない");
      return false;
    }
  }
  return true;
}

std::string list_position(int index, const DiskArrayEntry& entry) {
  return text("[リスト番号:", index, "][インデックス番号:", entry.list_number, "]");
}

// One attempt on one controller: what its steps work with, and what it leaves for the
// evaluation.
struct Attempt {
  Attempt(const DiscoveredEnvironment& environment, const DiskArrayEntry& array)
      : context{environment, array, nullptr, {}, {}, {}} {}

  AttemptContext context;          // work_folder empty: no free name was found
  uint8_t progress = 0;            // kSerialReady, kConfiginfoWritten, kReportDownloaded
  bool serial_of_another = false;  // another array of this pass answered the same serial
  std::string timestamp;           // of the work folder's name
  bool folder_made = false;        // this attempt made the work folder: its clean-up may remove it
};

// A name is taken while anything of it stands in rawdata or release: a pass with the clock set
// back, or two arrays answering one serial number within a second, would otherwise pack into,
// copy over or delete the other collection's files.
constexpr Attempts kNameAttempts{5, 1000};

std::optional<std::string> taken_path(const std::string& name) {
  for (const std::string& path : {"rawdata\\" + name, "rawdata\\" + name + std::string(kZipSuffix),
                                  "rawdata\\" + name + std::string(kPackingSuffix),
                                  "release\\" + name + std::string(kZipSuffix),
                                  "release\\" + name + std::string(kEndSuffix)}) {
    if (platform().stat_path(path) == 0) {
      return path;
    }
  }
  return std::nullopt;
}

// A time stamp whose name nothing uses yet, taken anew each second for a few seconds.
bool choose_free_name(Attempt& attempt) {
  std::string name;
  bool found = with_retries(kNameAttempts, [&](int) {
    attempt.timestamp = get_timestamp(true);
    name = archive_base_name(attempt.context.serial.text(), attempt.timestamp);
    std::optional<std::string> taken = taken_path(name);
    if (taken) {
      log_openv(DEBUG, "既に存在するため、次の時刻で作業フォルダ名を作り直す:" + *taken);
    }
    return !taken;
  });
  if (!found) {
    log_openv(ERROR, "作業フォルダ名が既に使われているため、この収集は行わない:" + name);
    return false;
  }
  attempt.context.work_folder = "rawdata\\" + name;
  return true;
}

bool make_work_folder(const std::string& work_folder) {
  return make_folder_with_retries(
      work_folder, kLocalAttempts,
      {"ディレクトリの作成に成功しました。",
       [](int attempt, int error) {
         return text("ディレクトリの作成に失敗しました。(return:", kRuntimeFailure,
                     ")[errno:", error, "[リトライ回数:", attempt, "]");
       },
       "ディレクトリの作成不可"});
}

// The series marker: an empty file whose presence in the archive marks a K-series array.
bool make_series_marker(const std::string& path) {
  auto file =
      open_output_with_retries(path, kLocalAttempts, openv_check, [&](int, const std::ios& stream) {
        return path + "の作成に失敗した。" + file_state_text(path, stream, true);
      });
  if (!file) {
    log_openv(ERROR, "ファイルの作成不可");
    return false;
  }
  log_openv(DEBUG, path + "の作成に成功した。");
  return true;
}

void prepare_work_folder(Attempt& attempt) {
  AttemptContext& context = attempt.context;
  attempt.folder_made = choose_free_name(attempt) && make_work_folder(context.work_folder);
  if (!attempt.folder_made) {
    attempt.progress = 0;
  }
  if ((attempt.progress & kSerialReady) == 0) {
    return;
  }
  log_storage(TRACE, "シリアル番号の取得が成功したので、K-series.txtを生成する。");
  std::string marker = context.work_folder + "\\K-series.txt";
  if (!make_series_marker(marker)) {
    attempt.progress = 0;
  }
  log_storage(DEBUG, "Kシリーズ判定用ファイル名：" + marker);
  log_storage(TRACE, "シリアル番号の取得が成功したので、configinfoファイル名を生成する。");
  context.configinfo_name = context.work_folder + "\\" + context.serial.text() + "_" +
                            get_timestamp(true) + "_configinfo.txt";
  log_storage(DEBUG, "取得するconfiginfoファイル名：" + context.configinfo_name);
}

void take_step(Attempt& attempt, const CollectionStep& step) {
  if ((attempt.progress & step.needs) != step.needs || (attempt.progress & step.gives) != 0) {
    log_storage(ERROR, step.skipped);
    return;
  }
  log_storage(DEBUG, step.start);
  if (step.run(attempt.context)) {
    attempt.progress |= step.gives;
    log_storage(DEBUG, step.success);
  } else {
    attempt.progress = 0;
    log_storage(ERROR, step.failure);
  }
}

// Two arrays that answer one serial number (a controller board moved, a folder left behind by
// an array registered again) would share names and generations, and the second would delete the
// first's published archive: only the first array of the pass that answered it is collected.
bool answered_by_another(const Pass& pass, DiskArrayEntry& entry, const std::string& serial) {
  auto [first, fresh] = pass.serial_folders.emplace(ascii_lower(serial), entry.folder_name);
  if (fresh || first->second == entry.folder_name) {
    return false;
  }
  entry.duplicate_of = first->second;
  log_storage(ERROR, "シリアル番号" + serial + "は装置" + first->second + "が既に答えたため、装置" +
                         entry.folder_name +
                         "のログは収集しない(同じシリアル番号の装置が二つある)。");
  return true;
}

// Serial number, work folder and the steps on one logged-in controller.
void collect_on_controller(const Pass& pass, DiskArrayEntry& entry, Attempt& attempt) {
  AttemptContext& context = attempt.context;
  if (get_serial_number(*context.session, context.serial) == 0) {
    const std::string& serial = context.serial.text();
    log_storage(DEBUG, "取得したシリアル番号：" + serial);
    if (answered_by_another(pass, entry, serial)) {
      attempt.serial_of_another = true;
      return;
    }
    attempt.progress |= kSerialReady;
    entry.serial_number = serial;
  } else {
    attempt.progress = 0;
    log_storage(ERROR, "シリアル番号の取得失敗");
  }
  if ((attempt.progress & kSerialReady) != 0) {
    prepare_work_folder(attempt);
  }
  for (const CollectionStep& step : pass.steps.on_controller) {
    take_step(attempt, step);
  }
}

// Removes the work folder of an incomplete collection. After a failed pack the messages end after
// the return code.
void remove_work_folder(const std::string& work_folder, bool after_failed_pack) {
  const CommandLine command = CommandLine("rd /s /q ").argument(work_folder).text(" > nul");
  std::optional<std::string> line =
      checked_line(command, openv_check, "[rawdata] 情報取得が不完全なフォルダの削除");
  if (!line) {
    return;
  }
  log_openv(DEBUG, "[rawdata] 情報取得が不完全なフォルダを削除:" + *line);
  std::string output;
  CommandResult result;
  bool gone = exec_deletion(command, work_folder, output, result);
  std::string tail = after_failed_pack ? "" : text(", ret_cmd:", result.started);
  if (gone) {
    log_openv(DEBUG, "[rawdata] フォルダ削除成功");
    log_openv(DEBUG,
              text("[rawdata][フォルダ削除] stdOut:", output, ", ret:", result.exit_status, tail));
  } else {
    log_openv(ERROR, text("[rawdata] フォルダ削除失敗。[フォルダ削除] stdOut", output,
                          ", ret:", result.exit_status, tail));
  }
}

void log_retry_on_next_controller(const DiskArrayEntry& entry, int slot, uint8_t progress) {
  log_storage(DEBUG, text("情報が不完全のため同一ディスクアレイ装置の別コントローラ(別IPアドレス)で"
                          "リトライする：",
                          static_cast<unsigned>(progress)));
  if (slot == kLastControllerSlot) {
    // Empty when the serial number was never read: the end of the pass names the folder.
    log_storage(ERROR, "[" + entry.serial_number + "]の全CTLで情報取得が失敗");
  }
}

// How one attempt on a controller ended.
enum class SlotOutcome {
  kTryNext,    // incomplete: the array's next controller is tried
  kRefused,    // not to be collected in this pass: no other controller is tried
  kFinished,   // packed, but not published
  kPublished,  // packed and published
};

// The steps line of a complete attempt, with the optional steps that are switched on taken.
std::string take_optional_steps(const Pass& pass, const Attempt& attempt) {
  std::string summary;
  for (const CollectionStep& step : pass.steps.on_controller) {
    summary += text(summary.empty() ? "" : " / ", step.name, ":取得成功");
  }
  for (const OptionalStep& step : pass.steps.optional_steps) {
    if (pass.environment.watch_settings.is_on(step.setting)) {
      summary += text(" / ", step.name, step.run(attempt.context) ? ":取得成功" : ":未取得");
    }
  }
  return summary;
}

// Packs and publishes a complete collection; a failed packing sends the array to its next
// controller.
SlotOutcome package(const Pass& pass, const DiskArrayEntry& entry, const Attempt& attempt,
                    int slot) {
  const std::string summary = take_optional_steps(pass, attempt);
  log_openv(INFO, summary);
  const std::string& work_folder = attempt.context.work_folder;
  if (!pack(work_folder)) {
    remove_work_folder(work_folder, true);
    log_retry_on_next_controller(entry, slot, attempt.progress);
    return SlotOutcome::kTryNext;
  }
  int32_t log_life_time = pass.environment.watch_settings.log_life_time;
  const std::string& serial = attempt.context.serial.text();
  keep_rawdata_generations(pass.archives, log_life_time, serial, attempt.timestamp);
  return publish(pass.archives, log_life_time, work_folder, serial, attempt.timestamp)
             ? SlotOutcome::kPublished
             : SlotOutcome::kFinished;
}

// One attempt on controller slot.
SlotOutcome collect_on_slot(const Pass& pass, int index, DiskArrayEntry& entry, int slot) {
  const WatchSettings& watch_settings = pass.environment.watch_settings;
  Attempt attempt(pass.environment, entry);
  const std::string& address = entry.ctl_ip[slot];
  if (!address.empty()) {
    log_storage(TRACE, "ディスクアレイにsshログインを開始する。" + list_position(index, entry));
    SshSession ssh(address, watch_settings.user, watch_settings.password);
    ssh.allow_legacy_algorithms(watch_settings.is_on(kSshLegacyAlgorithmsSwitch));
    if (ssh2_connect(ssh) != 0) {
      log_storage(ERROR, "ディスクアレイへのログインに失敗した(Session create Error)。[IP:" +
                             address + "]");
      std::string cause = ssh.login_failure_cause();
      if (!cause.empty()) {
        log_storage(ERROR, cause);
      }
      log_storage(DEBUG, "同一ディスクアレイ装置の別コントローラ(別IPアドレス)でリトライする。");
      return SlotOutcome::kTryNext;
    }
    log_storage(DEBUG,
                "ディスクアレイへのログインに成功した(Session create)。[IP:" + address + "]");
    attempt.context.session = &ssh;
    collect_on_controller(pass, entry, attempt);
    attempt.context.session = nullptr;
    std::string fault = transport_fault_text(ssh.transport_fault());
    if (!fault.empty()) {
      log_storage(ERROR, fault);
    }
    ssh2_disconnect(ssh);
    if (attempt.serial_of_another) {
      return SlotOutcome::kRefused;
    }
  }
  if (attempt.progress == kCollectionComplete) {
    return package(pass, entry, attempt, slot);
  }
  log_retry_on_next_controller(entry, slot, attempt.progress);
  if (attempt.folder_made) {
    remove_work_folder(attempt.context.work_folder, false);
  }
  return SlotOutcome::kTryNext;
}

// How many monitored arrays this pass published, and at WARN the folders of the others.
void log_pass_summary(int monitored, const std::vector<std::string>& missed) {
  std::string summary = text("収集結果:監視対象の装置", monitored, "台のうち",
                             monitored - static_cast<int>(missed.size()), "台のログを収集した。");
  log_openv(INFO, summary);
  note_pass_summary(summary);
  if (!missed.empty()) {
    log_openv(WARN, "ログを収集できなかった装置:" + join_names(missed));
  }
}

// The configuration report of the attempt's array, into its work folder.
ReportTarget report_target(const AttemptContext& attempt) {
  const DiscoveredEnvironment& environment = attempt.environment;
  ReportTarget target;
  target.raidinf_folder = environment.raidinf_folder;
  target.server = environment.svp_ip_address;
  target.port = environment.svp_port_number;
  target.user = environment.watch_settings.user;
  target.password = environment.watch_settings.password;
  target.serial = attempt.serial;
  target.work_folder = attempt.work_folder;
  return target;
}

}  // namespace

CollectionSteps program_collection_steps() {
  return {
      {{"configinfo収集", kSerialReady, kConfiginfoWritten,
        "シリアル番号取得済でconfigingo未作成なので、configinfo情報を作成する。",
        "Textからのコマンド取得成功", "Textからのコマンド取得失敗",
        "シリアル番号未取得のため何もしない",
        [](const AttemptContext& attempt) {
          return run_command_list(*attempt.session, kRemoteRetries, attempt.configinfo_name) == 0;
        }},
       {"構成レポート収集", kSerialReady | kConfiginfoWritten, kReportDownloaded,
        "シリアル番号取得済かつconfigingo作成済みなので、構成情報をダウンロードする。",
        "構成レポートのダウンロード成功", "構成レポートのダウンロード失敗",
        "シリアル番号未取得または、configinfo情報不備のため何もしない",
        [](const AttemptContext& attempt) {
          return collect_config_report(report_target(attempt), kRemoteRetries) == 0;
        }}},
      {{"DUMP収集", kDumpCollectionSwitch, collect_dump},
       {"構成変更比較", kConfigChangesSwitch, collect_config_changes}},
  };
}

std::vector<SwitchSetting> CollectionSteps::switches() const {
  std::vector<SwitchSetting> switches;
  for (const OptionalStep& step : optional_steps) {
    switches.push_back(step.setting);
  }
  return switches;
}

Collection collect_all_arrays(DiscoveredEnvironment& environment, ArchiveInventory& archives,
                              const CollectionSteps& steps) {
  std::map<std::string, std::string> serial_folders;
  Pass pass{environment, archives, steps, serial_folders};
  DiskArrayList& disk_array_list = environment.disk_array_list;
  // A fault of the command list or of the known hosts would fail every array on every
  // controller: it is found once, before the first login.
  if (!check_command_list(kRemoteRetries) || !check_known_hosts_file() ||
      !choose_credentials(environment.watch_settings)) {
    return Collection::kNotVisited;
  }
  if (environment.watch_settings.is_on(kSshLegacyAlgorithmsSwitch)) {
    log_ssh(WARN,
            "ssh_legacy_algorithms=onのため、古いSSHアルゴリズム(diffie-hellman-group14-sha1、"
            "aes-cbc、hmac-sha1、ssh-rsaなど)も使う。使ったログインはその都度WARNで示す。");
  }
  log_openv(DEBUG, "情報収集を開始する。");
  log_openv(TRACE, "ディスクアレイ装置にsshログインし情報収集を開始する。");
  int monitored = 0;
  std::vector<std::string> missed;
  for (int index = 0; index < kDiskArraySlots; ++index) {
    DiskArrayEntry& entry = disk_array_list[index];
    if (entry.list_number == 0) {
      continue;
    }
    ++monitored;
    log_storage(TRACE, "有効ディスクアレイリストを検出した。" + list_position(index, entry));
    SlotOutcome outcome = SlotOutcome::kTryNext;
    mark_array_start();
    for (int slot = 0; slot < kControllerSlots && outcome == SlotOutcome::kTryNext; ++slot) {
      outcome = collect_on_slot(pass, index, entry, slot);
    }
    if (outcome != SlotOutcome::kPublished) {
      missed.push_back(entry.folder_name);
      note_missed_array(entry.folder_name, entry.serial_number, first_error_since_array_start());
    }
  }
  // Folders that discovery could not take as arrays were not collected either.
  const std::vector<std::string>& unusable = environment.unusable_folders;
  missed.insert(missed.end(), unusable.begin(), unusable.end());
  for (const std::string& folder : unusable) {
    note_missed_array(folder, "", "");
  }
  int arrays = monitored + static_cast<int>(unusable.size());
  log_pass_summary(arrays, missed);
  return static_cast<int>(missed.size()) < arrays ? Collection::kPublished
                                                  : Collection::kNonePublished;
}
