// zivo_raidinf_sim: the stand-in for the vendor's raidinf tool on the simulated maintenance PC.
// Every report it downloads is a copy of $RAIDINF_SIM_STORE/report.tgz, a small gzip-compressed
// tar that the site builder makes. The same source is built for Linux and for Windows.
// The report store of each management server lives in $RAIDINF_SIM_STORE/<server>/:
//
//   reports   one line per report: its name (blanks allowed) and the number of list calls before
//             it shows up
//   faults    lines that the tests write:  "fail COMMAND N" (the next N runs of COMMAND fail;
//             COMMAND is login, logout, list, add, delete or download), "hang COMMAND N" (the
//             next N runs of COMMAND never end: the caller's time limit has to end them),
//             "ready_after N" (new reports show up after N list calls, 0 unless given),
//             "never_ready"
//
// Commands, as the program sends them:
//   -login USER PASSWORD -servername S -port P -serial N
//   -logout -servername S
//   get reportinfo -servername S
//   add report -servername S -report NAME
//   delete report -servername S -report NAME
//   download report -servername S -report NAME -targetfolder F   (writes F/Report_NAME.tgz)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

struct Report {
  std::string name;
  int lists_until_ready = 0;
};

class Store {
 public:
  explicit Store(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
    // A report's name may hold blanks: the count is the line's last word.
    std::ifstream reports(folder_ / "reports");
    for (std::string line; std::getline(reports, line);) {
      size_t blank = line.rfind(' ');
      if (blank != std::string::npos && blank > 0) {
        reports_.push_back({line.substr(0, blank), std::atoi(line.c_str() + blank + 1)});
      }
    }
    std::ifstream faults(folder_ / "faults");
    for (std::string line; std::getline(faults, line);) {
      fault_lines_.push_back(line);
    }
  }

  ~Store() { save(); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  void save() const {
    std::ofstream reports(folder_ / "reports", std::ios::trunc);
    for (const Report& report : reports_) {
      reports << report.name << ' ' << report.lists_until_ready << '\n';
    }
    std::ofstream faults(folder_ / "faults", std::ios::trunc);
    for (const std::string& line : fault_lines_) {
      faults << line << '\n';
    }
  }

  // True when a "fail COMMAND N" fault takes this run; N counts down.
  bool fails(const std::string& command) { return takes("fail", command); }
  // True when a "hang COMMAND N" fault takes this run; N counts down.
  bool hangs(const std::string& command) { return takes("hang", command); }

  int ready_after() const {
    for (const std::string& line : fault_lines_) {
      if (line == "never_ready") {
        return -1;
      }
      if (line.rfind("ready_after ", 0) == 0) {
        return std::atoi(line.c_str() + 12);
      }
    }
    return 0;
  }

  std::vector<Report> reports_;

 private:
  bool takes(const std::string& fault, const std::string& command) {
    for (std::string& line : fault_lines_) {
      std::istringstream words(line);
      std::string kind, name;
      int count = 0;
      if (words >> kind >> name >> count && kind == fault && name == command && count > 0) {
        line = fault + " " + name + " " + std::to_string(count - 1);
        return true;
      }
    }
    return false;
  }

  fs::path folder_;
  std::vector<std::string> fault_lines_;
};

// The value after an option, or empty.
std::string option(const std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) {
      return args[i + 1];
    }
  }
  return std::string();
}

[[noreturn]] void wait_for_ever() {
  for (;;) {
#ifdef _WIN32
    Sleep(INFINITE);
#else
    pause();
#endif
  }
}

// The name a fault line gives the command of verb and object: login, logout, list, add, delete or
// download.
std::string command_name(const std::string& verb, const std::string& object) {
  if (verb == "-login" || verb == "-logout") {
    return verb.substr(1);
  }
  return verb == "get" && object == "reportinfo" ? "list" : verb;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "raidinf: %s\n", message.c_str());
  return 1;
}

int list_reports(Store& store) {
  std::printf("%-32s %-10s %s\n", "REPORT_NAME", "STATUS", "SERIAL");
  for (Report& report : store.reports_) {
    if (report.lists_until_ready == 0) {
      std::printf("%-32s %-10s %s\n", report.name.c_str(), "Complete", "-");
    } else if (report.lists_until_ready > 0) {
      --report.lists_until_ready;
    }
  }
  return 0;
}

std::vector<Report>::iterator find_report(Store& store, const std::string& name) {
  for (auto it = store.reports_.begin(); it != store.reports_.end(); ++it) {
    if (it->name == name) {
      return it;
    }
  }
  return store.reports_.end();
}

int download(Store& store, const fs::path& root, const std::string& name,
             const std::string& target) {
  auto report = find_report(store, name);
  if (report == store.reports_.end() || report->lists_until_ready != 0) {
    return fail("no such report: " + name);
  }
  fs::path archive = fs::path(target) / ("Report_" + name + ".tgz");
  std::error_code error;
  fs::copy_file(root / "report.tgz", archive, fs::copy_options::overwrite_existing, error);
  return error ? fail("cannot write " + archive.string()) : 0;
}

int run(const std::vector<std::string>& args) {
  const char* root = std::getenv("RAIDINF_SIM_STORE");
  std::string server = option(args, "-servername");
  if (root == nullptr || server.empty()) {
    return fail("RAIDINF_SIM_STORE and -servername are needed");
  }
  Store store(fs::path(root) / server);
  std::string verb = args.empty() ? "" : args[0];
  std::string object = args.size() > 1 ? args[1] : "";
  std::string name = option(args, "-report");
  if (store.hangs(command_name(verb, object))) {
    store.save();
    wait_for_ever();
  }
  if (verb == "-login") {
    return store.fails("login") ? fail("login refused") : 0;
  }
  if (verb == "-logout") {
    return store.fails("logout") ? fail("logout failed") : 0;
  }
  if (verb == "get" && object == "reportinfo") {
    return store.fails("list") ? fail("list failed") : list_reports(store);
  }
  if (verb == "add" && object == "report") {
    if (store.fails("add") || name.empty()) {
      return fail("add failed");
    }
    store.reports_.push_back({name, store.ready_after()});
    return 0;
  }
  if (verb == "delete" && object == "report") {
    auto report = find_report(store, name);
    if (store.fails("delete") || report == store.reports_.end()) {
      return fail("delete failed: " + name);
    }
    store.reports_.erase(report);
    return 0;
  }
  if (verb == "download" && object == "report") {
    return store.fails("download") ? fail("download failed")
                                   : download(store, root, name, option(args, "-targetfolder"));
  }
  return fail("unknown command");
}

}  // namespace

int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
