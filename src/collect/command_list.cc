#include "collect/command_list.h"

#include <algorithm>
#include <istream>
#include <map>
#include <memory>
#include <vector>

#include "collect/record_file.h"
#include "log/log.h"
#include "log/message_texts.h"
#include "log/printable_text.h"
#include "log/repeated_warnings.h"
#include "platform/platform.h"
#include "ssh/ssh_pipeline.h"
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
// How far ahead of the command being read the list is searched for commands to start early.
constexpr size_t kLookaheadLines = 64;

// The messages of a file's opening with retry + 1 attempts, at once one after the other.
void log_opening(const std::string& name, bool opened) {
  if (!opened) {
    log_openv(ERROR, "ファイルの読み込み不可");
    log_openv(ERROR, file_cause_text(name, false));
  } else {
    log_openv(DEBUG, name + "の読み込みに成功した。");
  }
}

// A file of the list that could not be opened, for reading or for writing: the messages of both
// are the same, with the system's reason of each.
std::string open_failure_text(const std::string& name, std::ios::iostate state, bool for_writing) {
  return name + "の読み込みに失敗した。" + file_state_text(name, state, for_writing);
}

std::unique_ptr<std::istream> open_input_retried(const std::string& name, int retry) {
  auto stream = open_input_with_retries(name, once_and_retries(retry, 0), openv_check,
                                        [&](int, const std::ios& failed) {
                                          return open_failure_text(name, failed.rdstate(), false);
                                        });
  log_opening(name, stream != nullptr);
  return stream;
}

std::unique_ptr<RecordFile> create_retried(const std::string& name, int retry) {
  std::unique_ptr<RecordFile> file;
  with_retries(once_and_retries(retry, 0), [&](int) {
    file = RecordFile::create(name);
    if (file == nullptr) {
      log_openv(WARN, open_failure_text(name, std::ios::failbit, true));
    }
    return file != nullptr;
  });
  log_opening(name, file != nullptr);
  return file;
}

// Whatever was written to a file must have reached it: a full disk or a size limit shows here,
// and the record does not count as written.
bool reached_file(RecordFile& file, const std::string& name) {
  if (file.end_record()) {
    return true;
  }
  log_openv(ERROR, text(name, "への書き込みに失敗した。(errno:", file.error(), ")"));
  return false;
}

// A command of the list: "raidcom get " after blanks, and nothing that a controller's shell would
// take for the end of one command and the start of another.
bool is_supported(const std::string& line) {
  size_t start = line.find_first_not_of(" \t");
  return start != std::string::npos && line.compare(start, 12, "raidcom get ") == 0 &&
         line.find_first_of(";&|<>`$\r\n") == std::string::npos;
}

bool has_control_byte(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

class CommandListRun {
 public:
  CommandListRun(SshSession& ssh, int retry, uint64_t max_record_bytes)
      : retry_(retry), max_record_bytes_(max_record_bytes), pipeline_(ssh) {}

  ~CommandListRun() {
    pool_out_.reset();
    pool_in_.reset();
    if (pool_data_created_) {
      remove_temporary_file(kPoolData, openv_check);
    }
  }

  int run(const std::string& configinfo_name) {
    auto list = open_input_retried(kCommandList, retry_);
    if (!list) {
      return -1;
    }
    std::string line;
    while (read_line(*list, line)) {
      lines_.push_back(line);
    }
    list.reset();
    configinfo_name_ = configinfo_name;
    configinfo_ = create_retried(configinfo_name, retry_);
    if (!configinfo_) {
      return -1;
    }
    pool_data_created_ = true;
    pool_out_ = create_retried(kPoolData, retry_);
    if (!pool_out_) {
      return -1;
    }
    for (size_t index = 0; index < lines_.size(); ++index) {
      if (!run_line(index)) {
        return -1;
      }
    }
    return 0;
  }

 private:
  bool run_line(size_t index) {
    const std::string& line = lines_[index];
    ++command_number_;
    log_openv(DEBUG, text("実行数:", command_number_, ":読み込み実行コマンド:", line));
    // Operators leave blank lines and comments in the list; neither is a command.
    if (is_blank_or_comment(line)) {
      log_openv(DEBUG, "空行またはコメント行のため実行しない" + line_number_text(index + 1));
      return true;
    }
    if (!is_supported(line)) {
      log_openv(ERROR, "非対応コマンドのため処理を終了");
      return false;
    }
    // Each earlier line of the same command is named once; the command runs only the first time.
    int& earlier = occurrences_[line];
    for (int k = 0; k < earlier; ++k) {
      log_openv(DEBUG, text("line : ", index + 1, " Command : ", line));
    }
    if (earlier++ > 0) {
      return true;
    }
    if (!run_retried(line, upcoming_in_list(index))) {
      return false;
    }
    return line != kPoolCommand || expand_pool_volumes();
  }

  // The commands that will run after the one of line index, as far as the list shows them now:
  // not past a pool command, whose volumes come next.
  std::vector<std::string> upcoming_in_list(size_t index) const {
    std::vector<std::string> upcoming;
    if (lines_[index] == kPoolCommand) {
      return upcoming;
    }
    std::map<std::string, bool> taken;
    size_t end = std::min(lines_.size(), index + 1 + kLookaheadLines);
    for (size_t next = index + 1; next < end && upcoming.size() + 1 < kPipelineDepth; ++next) {
      const std::string& line = lines_[next];
      if (is_blank_or_comment(line)) {
        continue;
      }
      if (!is_supported(line)) {
        break;
      }
      if (occurrences_.count(line) != 0 || line == lines_[index] || taken[line]) {
        continue;
      }
      taken[line] = true;
      upcoming.push_back(line);
      if (line == kPoolCommand) {
        break;
      }
    }
    return upcoming;
  }

  // Starts the command (unless it is already in flight) and those after it, as far as there is
  // room; those in flight are always the first of upcoming. A command tried again goes before
  // those already in flight behind it.
  void fill_pipeline(const std::string& command, const std::vector<std::string>& upcoming,
                     bool again) {
    if (again) {
      pipeline_.start_first(command);
      ++in_flight_;
    } else if (in_flight_ == 0) {
      pipeline_.start(command);
      in_flight_ = 1;
    }
    while (in_flight_ - 1 < upcoming.size() && pipeline_.has_room()) {
      pipeline_.start(upcoming[in_flight_ - 1]);
      ++in_flight_;
    }
  }

  // Runs a command with retry + 1 attempts, 10 s after each failure, and records it; a failed
  // attempt leaves nothing in the files. A command that overran its time limit or its record's
  // bound is not tried again: it would only do the same; nor is any on a transport that cannot
  // carry it.
  bool run_retried(const std::string& command, const std::vector<std::string>& upcoming) {
    bool pool = command == kPoolCommand;
    bool written = false;
    Try ran = with_retries(once_and_retries(retry_, kCommandPauseMs), [&](int attempt) {
      fill_pipeline(command, upcoming, attempt > 1);
      configinfo_->begin_record();
      configinfo_->write("[" + command + "]\n");
      if (pool) {
        pool_out_->begin_record();
      }
      RecordSink sink{*this, command, pool};
      int rc = pipeline_.finish_oldest(
          [&](const char* data, size_t size) { return sink.take(data, size); });
      --in_flight_;
      if (rc == 0 || sink.write_failed) {
        if (rc == 0) {
          configinfo_->write("\n", 1);
        }
        written = reached_file(*configinfo_, configinfo_name_) &&
                  (!pool || reached_file(*pool_out_, kPoolData));
        return Try::kDone;
      }
      configinfo_->cancel_record();
      if (pool) {
        pool_out_->cancel_record();
      }
      // Those in flight behind the command wait, their outputs unread, until it has run again.
      write_log(WARN, storage_ope, text(command, "の実行エラー(error:", rc, ")"));
      // A command that ran into its time limit or beyond its bound would only do so again.
      ExecFailure failure = pipeline_.last_failure();
      if (failure == ExecFailure::kTimeLimit || failure == ExecFailure::kBrokenTransport ||
          sink.over_bound) {
        pipeline_.abandon_rest();
        in_flight_ = 0;
        return Try::kGiveUp;
      }
      return Try::kAgain;
    });
    if (ran != Try::kDone) {
      log_openv(ERROR, "コマンド実行不可のため処理を終了");
      return false;
    }
    if (written) {
      log_openv(DEBUG, "書き込み成功");
    }
    return written;
  }

  // Takes one command's output into its record: a record beyond its bound, or a write that
  // failed (a full disk), ends the reading at once.
  struct RecordSink {
    CommandListRun& run;
    const std::string& command;
    bool pool;
    uint64_t size = 0;
    bool over_bound = false;
    bool write_failed = false;

    bool take(const char* data, size_t count) {
      size += count;
      if (size > run.max_record_bytes_) {
        log_openv(ERROR, text(command, "の出力が上限(", run.max_record_bytes_,
                              "バイト)を超えたため、中断した。"));
        over_bound = true;
        return false;
      }
      run.configinfo_->write(data, count);
      if (pool) {
        run.pool_out_->write(data, count);
      }
      write_failed = run.configinfo_->error() != 0 || (pool && run.pool_out_->error() != 0);
      return !write_failed;
    }
  };

  // Looks up each volume that the pool command listed in its "LDEV#" column.
  bool expand_pool_volumes() {
    pool_out_.reset();
    pool_in_ = open_input_retried(kPoolData, retry_);
    if (!pool_in_) {
      return false;
    }
    std::vector<std::string> volumes = pool_volume_commands(*pool_in_);
    for (size_t i = 0; i < volumes.size(); ++i) {
      ++command_number_;
      log_openv(DEBUG, text("実行数:", command_number_, ":読み込み実行コマンド:", volumes[i]));
      std::vector<std::string> upcoming(volumes.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                        volumes.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                              volumes.size(), i + kPipelineDepth)));
      if (!run_retried(volumes[i], upcoming)) {
        return false;
      }
    }
    return true;
  }

  int retry_;
  uint64_t max_record_bytes_;
  CommandPipeline pipeline_;
  size_t in_flight_ = 0;  // commands started in the pipeline and not yet finished
  std::vector<std::string> lines_;
  std::map<std::string, int> occurrences_;  // earlier lines of each command
  std::string configinfo_name_;
  int command_number_ = 0;
  bool pool_data_created_ = false;
  std::unique_ptr<RecordFile> configinfo_;
  std::unique_ptr<RecordFile> pool_out_;
  std::unique_ptr<std::istream> pool_in_;
};

}  // namespace

std::vector<std::string> pool_volume_commands(std::istream& pool) {
  std::vector<std::string> volumes;
  std::string line;
  size_t position = std::string::npos;
  RepeatedWarnings short_lines(openv_check, "LDEV#列に届かない行");
  RepeatedWarnings unsafe_lines(openv_check, "コマンドに入れられない文字のLDEV#");
  for (int number = 1; read_line(pool, line); ++number) {
    // An answer with CR LF line ends keeps a CR at each line's end here.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (number == 1) {
      position = line.find("LDEV#");
      if (position == std::string::npos) {
        log_openv(WARN, "プール情報にLDEV#列が無いため、ボリューム情報を取得しない。(記述内容:" +
                            printable_text(line.substr(0, 200)) + ")");
        return {};
      }
      continue;
    }
    if (line.size() <= position) {
      short_lines.warn("LDEV#列に届かない行のため、ボリューム情報を取得しない。" +
                       line_number_text(number) +
                       "(記述内容:" + printable_text(line.substr(0, 200)) + ")");
      continue;
    }
    // The column comes from the controller's answer: it enters a command line only as a
    // command of the list would.
    std::string command = kVolumeCommand + line.substr(position, kVolumeNumberLength);
    if (!is_supported(command) || has_control_byte(command)) {
      unsafe_lines.warn(
          "コマンドに入れられない文字を含むLDEV#のため、ボリューム情報を取得しない。" +
          line_number_text(number) + "(記述内容:" + printable_text(line.substr(0, 200)) + ")");
      continue;
    }
    volumes.push_back(command);
  }
  return volumes;
}

bool check_command_list(int retry) {
  auto list = open_input_retried(kCommandList, retry);
  if (!list) {
    return false;
  }
  int commands = 0;
  std::string line;
  for (int number = 1; read_line(*list, line); ++number) {
    if (is_blank_or_comment(line)) {
      continue;
    }
    if (!is_supported(line)) {
      log_openv(ERROR, "非対応コマンドのため処理を終了" + line_number_text(number) +
                           "(記述内容:" + printable_text(line.substr(0, 200)) + ")");
      return false;
    }
    ++commands;
  }
  if (commands == 0) {
    log_openv(WARN, "RM_command.txtに実行するコマンドが無いため、configinfoファイルは空になる。");
  }
  return true;
}

int run_command_list(SshSession& ssh, int retry, const std::string& configinfo_name,
                     uint64_t max_record_bytes) {
  CommandListRun run(ssh, retry, max_record_bytes);
  return run.run(configinfo_name);
}
