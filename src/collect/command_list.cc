#include "collect/command_list.h"

#include <istream>
#include <memory>
#include <ostream>

#include "log/log.h"
#include "platform/platform.h"
#include "ssh/ssh_exec.h"
#include "util/file_copy.h"
#include "util/retry.h"
#include "util/text_lines.h"

namespace {

constexpr const char* kCommandList = "RM_command.txt";
constexpr const char* kPoolData = "local_data.txt";
constexpr const char* kPoolCommand = "raidcom get pool -key basic -pcap";
constexpr const char* kVolumeCommand = "raidcom get ldev -ldev_id ";
constexpr size_t kVolumeNumberLength = 5;
constexpr unsigned kCommandPauseMs = 10000;

// Opens a file with retry + 1 attempts, at once one after the other.
template <typename Open>
auto open_retried(const std::string& name, int retry, const Open& open) {
  auto stream =
      open(name, once_and_retries(retry, 0), openv_check, [&](int, const std::ios& failed) {
        return name + "の読み込みに失敗した。" + stream_state_text(failed);
      });
  if (!stream) {
    log_openv(ERROR, "ファイルの読み込み不可");
  } else {
    log_openv(DEBUG, name + "の読み込みに成功した。");
  }
  return stream;
}

std::unique_ptr<std::istream> open_input_retried(const std::string& name, int retry) {
  return open_retried(name, retry, open_input_with_retries);
}

std::unique_ptr<std::ostream> open_output_retried(const std::string& name, int retry) {
  return open_retried(name, retry, open_output_with_retries);
}

// Whatever was written to a file must have reached it: a full disk or a size limit shows here,
// and the record does not count as written.
bool reached_file(std::ostream& file, const std::string& name) {
  if (file.flush()) {
    return true;
  }
  log_openv(ERROR, name + "への書き込みに失敗した。" + stream_state_text(file));
  return false;
}

bool is_blank_or_comment(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

bool is_supported(const std::string& line) {
  return line.find("raidcom get ") != std::string::npos;
}

class CommandListRun {
 public:
  CommandListRun(SshSession& ssh, int retry) : ssh_(ssh), retry_(retry) {}

  ~CommandListRun() {
    list_.reset();
    configinfo_.reset();
    pool_out_.reset();
    pool_in_.reset();
    if (pool_data_created_) {
      platform().remove_file(kPoolData);
    }
  }

  int run(const std::string& configinfo_name) {
    if (retry_ < 0) {
      log_openv(ERROR, "ファイルの読み込み不可");
      return -1;
    }
    list_ = open_input_retried(kCommandList, retry_);
    if (!list_) {
      return -1;
    }
    configinfo_name_ = configinfo_name;
    configinfo_ = open_output_retried(configinfo_name, retry_);
    if (!configinfo_) {
      return -1;
    }
    pool_data_created_ = true;
    pool_out_ = open_output_retried(kPoolData, retry_);
    if (!pool_out_) {
      return -1;
    }
    std::string line;
    while (read_line(*list_, line)) {
      if (!run_line(line)) {
        return -1;
      }
    }
    return reached_file(*configinfo_, configinfo_name_) ? 0 : -1;
  }

 private:
  bool run_line(const std::string& line) {
    ++line_number_;
    ++command_number_;
    log_openv(DEBUG, text("実行数:", command_number_, ":読み込み実行コマンド:", line));
    // Operators leave blank lines and comments in the list; neither is a command.
    if (is_blank_or_comment(line)) {
      log_openv(DEBUG, "空行またはコメント行のため実行しない" + line_number_text(line_number_));
      return true;
    }
    if (!is_supported(line)) {
      log_openv(ERROR, "非対応コマンドのため処理を終了");
      return false;
    }
    bool duplicate = false;
    if (!find_earlier_occurrence(line, duplicate)) {
      return false;
    }
    if (duplicate) {
      return true;
    }
    if (!run_retried(line)) {
      return false;
    }
    return line != kPoolCommand || expand_pool_volumes();
  }

  // Reads the list again from its start to see whether an earlier line is the same command.
  bool find_earlier_occurrence(const std::string& line, bool& duplicate) {
    auto again = open_input_retried(kCommandList, retry_);
    if (!again) {
      return false;
    }
    std::string earlier;
    for (int number = 1; number < line_number_ && read_line(*again, earlier); ++number) {
      if (earlier == line) {
        log_openv(DEBUG, text("line : ", line_number_, " Command : ", line));
        duplicate = true;
      }
    }
    return true;
  }

  // Runs a command with retry + 1 attempts, 10 s after each failure, and records it.
  bool run_retried(const std::string& command) {
    bool written = false;
    bool ran = with_retries(once_and_retries(retry_, kCommandPauseMs), [&](int) {
      int rc = ssh2_exec(ssh_, command.c_str(), exec_output_);
      if (rc == 0) {
        *configinfo_ << "[" << command << "]\n" << exec_output_ << "\n";
        written = reached_file(*configinfo_, configinfo_name_);
        return true;
      }
      write_log(WARN, storage_ope, text(command, "の実行エラー(error:", rc, ")"));
      return false;
    });
    if (!ran) {
      log_openv(ERROR, "コマンド実行不可のため処理を終了");
      return false;
    }
    if (written) {
      log_openv(DEBUG, "書き込み成功");
    }
    return written;
  }

  // Looks up each volume that the pool command listed in its "LDEV#" column.
  bool expand_pool_volumes() {
    *pool_out_ << exec_output_;
    if (!reached_file(*pool_out_, kPoolData)) {
      return false;
    }
    pool_out_.reset();
    pool_in_ = open_input_retried(kPoolData, retry_);
    if (!pool_in_) {
      return false;
    }
    std::string line;
    size_t position = std::string::npos;
    for (int number = 1; read_line(*pool_in_, line); ++number) {
      if (number == 1) {
        position = line.find("LDEV#");
        if (position == std::string::npos) {
          log_openv(WARN, "プール情報にLDEV#列が無いため、ボリューム情報を取得しない。(記述内容:" +
                              line + ")");
          return true;
        }
        continue;
      }
      if (line.size() <= position) {
        log_openv(WARN, "LDEV#列に届かない行のため、ボリューム情報を取得しない。" +
                            line_number_text(number) + "(記述内容:" + line + ")");
        continue;
      }
      std::string command = kVolumeCommand + line.substr(position, kVolumeNumberLength);
      ++command_number_;
      log_openv(DEBUG, text("実行数:", command_number_, ":読み込み実行コマンド:", command));
      if (!run_retried(command)) {
        return false;
      }
    }
    return true;
  }

  SshSession& ssh_;
  int retry_;
  std::string configinfo_name_;
  std::string exec_output_;  // of the last command
  int line_number_ = 0;
  int command_number_ = 0;
  bool pool_data_created_ = false;
  std::unique_ptr<std::istream> list_;
  std::unique_ptr<std::ostream> configinfo_;
  std::unique_ptr<std::ostream> pool_out_;
  std::unique_ptr<std::istream> pool_in_;
};

}  // namespace

int check_command_list(int retry) {
  auto list = open_input_retried(kCommandList, retry);
  if (!list) {
    return -1;
  }
  int commands = 0;
  std::string line;
  for (int number = 1; read_line(*list, line); ++number) {
    if (is_blank_or_comment(line)) {
      continue;
    }
    if (!is_supported(line)) {
      log_openv(ERROR, "非対応コマンドのため処理を終了" + line_number_text(number) +
                           "(記述内容:" + line + ")");
      return -1;
    }
    ++commands;
  }
  if (commands == 0) {
    log_openv(WARN, "RM_command.txtに実行するコマンドが無いため、configinfoファイルは空になる。");
  }
  return 0;
}

int run_command_list(SshSession& ssh, int retry, const std::string& configinfo_name) {
  CommandListRun run(ssh, retry);
  return run.run(configinfo_name);
}
