#include "controller/raidcom.h"

#include <cstdio>
#include <fstream>

namespace {

const std::string kGet = "raidcom get ";

std::string system_summary(const ArrayModel& model) {
  return "STS       : NML\n"
         "Serial# : " +
         model.serial +
         "\n"
         "Micro_ver : 93-06-81-00/00\n"
         "Cache(MB) : 524288\n"
         "CU_Num    : 256\n";
}

std::string pool_table(const ArrayModel& model) {
  std::string table =
      "PID  POLS  U(%)  AV_CAP(MB)  TP_CAP(MB)  W(%)  H(%)  Num  LDEV#  LCNT  TL_CAP(MB)\n";
  for (size_t i = 0; i < model.pool_ldevs.size(); ++i) {
    char row[160];
    std::snprintf(
        row, sizeof row,
        "%03zu  POLN    12     1048576     1191936    70    80    1  %5s    16     2048000\n", i,
        model.pool_ldevs[i].c_str());
    table += row;
  }
  return table;
}

std::string volume_details(const std::string& ldev) {
  return "LDEV : " + ldev +
         "\n"
         "VOL_TYPE : OPEN-V-CVS-CM\n"
         "VOL_Capacity(BLK) : 2147483648\n"
         "NUM_PORT : 0\n"
         "STS : NML\n";
}

std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  size_t end = text.find_last_not_of(' ');
  return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// The file of the data folder that answers "raidcom get WORDS": WORDS with blanks as '_'.
bool answer_from_data(const std::string& command, const ArrayModel& model, std::string& file) {
  if (model.data_folder.empty()) {
    return false;
  }
  std::string name = command.substr(kGet.size());
  for (char& c : name) {
    if (c == ' ' || c == '/' || c == '\\') {
      c = '_';
    }
  }
  file = model.data_folder + "/" + name + ".txt";
  return std::ifstream(file, std::ios::binary).is_open();
}

}  // namespace

RaidcomAnswer answer_raidcom(const std::string& command, const ArrayModel& model) {
  if (command.compare(0, kGet.size(), kGet) != 0) {
    return {"", "", 127};
  }
  RaidcomAnswer answer;
  if (answer_from_data(command, model, answer.file)) {
    return answer;
  }
  if (command == "raidcom get system") {
    return {system_summary(model), "", 0};
  }
  if (command == "raidcom get pool -key basic -pcap") {
    return {pool_table(model), "", 0};
  }
  const std::string ldev = "raidcom get ldev -ldev_id ";
  if (command.compare(0, ldev.size(), ldev) == 0) {
    return {volume_details(trimmed(command.substr(ldev.size()))), "", 0};
  }
  return {"", "", 1};
}
