// The per-array cycle against simulated controllers; local commands (7za, copy, rd) and pauses
// on the fake platform, the report and the dump through stand-ins.
#include "app/collection_cycle.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "archive/archive_list.h"
#include "discovery/environment.h"
#include "dump/dump.h"
#include "log/log.h"
#include "support/simulated_controller.h"
#include "support/unit_test.h"

namespace {

std::string to_posix(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

int report_calls = 0;
int report_result = 0;
bool dump_result = true;

bool report_stand_in(const AttemptContext& attempt) {
  ++report_calls;
  EXPECT_EQ(attempt.environment.watch_settings.user, "maintenance");
  EXPECT_TRUE(std::filesystem::is_directory(to_posix(attempt.work_folder)));
  return report_result == 0;
}

bool dump_stand_in(const AttemptContext&) {
  return dump_result;
}

// What each call of an optional step's stand-in found: the steps on the controller done, and the
// work folder not yet packed.
struct OptionalCall {
  int reports_before;
  bool configinfo_there;
  bool packed;
};
std::vector<OptionalCall> optional_calls;
const std::vector<std::string>* commands_run = nullptr;

bool optional_stand_in(const AttemptContext& attempt) {
  bool packed =
      std::any_of(commands_run->begin(), commands_run->end(),
                  [](const std::string& command) { return command.rfind("7za.exe a", 0) == 0; });
  optional_calls.push_back(
      {report_calls, std::filesystem::exists(to_posix(attempt.configinfo_name)), packed});
  return true;
}

// The program's steps with the report and the dump through the stand-ins, found by name and by
// switch whatever other rows the table holds.
CollectionSteps stand_in_steps() {
  CollectionSteps steps = program_collection_steps();
  for (CollectionStep& step : steps.on_controller) {
    if (std::string_view(step.name) == "構成レポート収集") {
      step.run = report_stand_in;
    }
  }
  for (OptionalStep& step : steps.optional_steps) {
    if (std::string_view(step.setting.key) == kDumpCollectionSwitch.key) {
      step.run = dump_stand_in;
    }
  }
  return steps;
}

// The names the cycle makes for serial 412341 at the fake clock's 2026/12/12 09:03:07.
const std::string kWorkFolder = "rawdata\\RIZAvazuve_412341_20261212090307";
const std::string kPack =
    "7za.exe a -tzip " + kWorkFolder + ".zip.tmp ./" + kWorkFolder + "/* > nul";
const std::string kCopy = "copy /Y " + kWorkFolder + ".zip release\\ > nul";
const std::string kTest = "7za.exe t release\\RIZAvazuve_412341_20261212090307.zip > nul";

class CollectionCycleTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    watch_settings.set(kDumpCollectionSwitch, false);
    report_calls = 0;
    report_result = 0;
    dump_result = true;
    std::filesystem::create_directory("rawdata");
    std::filesystem::create_directory("release");
    write_file("RM_command.txt", "raidcom get system\n");
  }
  // The cycle with the report and the dump through the stand-ins.
  bool collect() {
    return collect_all_arrays(environment, archives, steps_) != Collection::kNotVisited;
  }

  void add_array(int slot, const std::string& ctl1, const std::string& ctl2) {
    disk_array_list[slot].list_number = slot + 1;
    disk_array_list[slot].folder_name = "41000" + std::to_string(slot + 1);
    disk_array_list[slot].ctl_ip[0] = ctl1;
    disk_array_list[slot].ctl_ip[1] = ctl2;
  }

  // The storage_ope lines of the log, without level and tag.
  std::vector<std::string> storage_lines(const std::string& level) const {
    std::vector<std::string> found;
    std::string prefix = " " + level + ": [storage ope ] ";
    for (const std::string& line : log_lines()) {
      if (line.rfind(prefix, 0) == 0) {
        found.push_back(line.substr(prefix.size()));
      }
    }
    return found;
  }

  // The pass with these steps.
  bool collect(const CollectionSteps& steps) {
    return collect_all_arrays(environment, archives, steps) != Collection::kNotVisited;
  }

  int count_commands(const std::string& command) const {
    return static_cast<int>(std::count(fake.commands.begin(), fake.commands.end(), command));
  }

 private:
  const CollectionSteps steps_ = stand_in_steps();
};

TEST_F(CollectionCycleTest, CompleteCollectionIsPackedAndPublished) {
  SimulatedController ctl1("127.0.56.1", "--serial 412341");
  add_array(0, "127.0.56.1", "127.0.56.2");
  collect();
  EXPECT_EQ(report_calls, 1);
  EXPECT_EQ(fake.commands, (std::vector<std::string>{kPack, kCopy, kTest}));
  EXPECT_EQ(disk_array_list[0].serial_number, "412341");
  EXPECT_TRUE(exists(to_posix(kWorkFolder) + "/K-series.txt"));
  EXPECT_EQ(
      read_file(to_posix(kWorkFolder) + "/412341_20261212090307_configinfo.txt").substr(0, 41),
      "[raidcom get system]\r\nSTS       : NML\r\nSe");
  EXPECT_TRUE(exists("release/RIZAvazuve_412341_20261212090307.end"));
  EXPECT_TRUE(logged(" INFO : [openv check ] configinfo収集:取得成功 / 構成レポート収集:取得成功"));
  EXPECT_TRUE(
      logged(" INFO : [openv check ] endファイルの作成が成功した。"
             "(filename:release/RIZAvazuve_412341_20261212090307.end)"));
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] デフォルトユーザで実施"));
  for (const std::string& line : log_lines()) {
    EXPECT_EQ(line.find("127.0.56.2"), std::string::npos) << line;  // CTL2 is never tried
  }
}

// An earlier collection whose name comes round again (the clock set back, or two arrays answering
// one serial number within a second) is never written into, packed into, copied over or removed:
// the collection waits for the next second.
TEST_F(CollectionCycleTest, ANameThatIsTakenWaitsForTheNextSecond) {
  SimulatedController ctl("127.0.56.40", "--serial 412341");
  add_array(0, "127.0.56.40", "");
  for (const char* earlier : {"rawdata/%s/K-series.txt", "rawdata/%s.zip", "rawdata/%s.zip.tmp",
                              "release/%s.zip", "release/%s.end"}) {
    SCOPED_TRACE(earlier);
    std::string name = "RIZAvazuve_412341_" + get_timestamp(true);
    std::string path = earlier;
    path.replace(path.find("%s"), 2, name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, "earlier collection");
    fake.commands.clear();
    fake.pauses.clear();
    collect();
    EXPECT_EQ(fake.pauses, std::vector<unsigned>{1000});
    std::string fresh = "RIZAvazuve_412341_" + get_timestamp(true);
    EXPECT_TRUE(exists("release/" + fresh + ".end"));
    // Only release's retention may take the earlier generation there, as it takes any older one.
    if (path.rfind("rawdata", 0) == 0) {
      EXPECT_EQ(read_file(path), "earlier collection");
    }
    for (const std::string& command : fake.commands) {
      bool retention = command.rfind("del \".\\release\\", 0) == 0;
      EXPECT_TRUE(retention || command.find(name) == std::string::npos) << command;
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path() == "rawdata"
                                    ? path
                                    : std::filesystem::path(path).parent_path().string());
  }
}

// A clock that stands (or names taken for seconds ahead) gives up after a few seconds, with an
// ERROR naming the name, and touches nothing that was there.
TEST_F(CollectionCycleTest, ANameThatStaysTakenFailsTheAttempt) {
  SimulatedController ctl("127.0.56.41", "--serial 412341");
  add_array(0, "127.0.56.41", "");
  std::vector<std::string> earlier;
  for (int second = 7; second < 13; ++second) {
    std::string name =
        "rawdata/RIZAvazuve_412341_202612120903" + std::to_string(second + 100).substr(1);
    std::filesystem::create_directory(name);
    write_file(name + ".zip", "earlier collection");
    earlier.push_back(name);
  }
  collect();
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(5, 1000));
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_EQ(report_calls, 0);
  for (const std::string& name : earlier) {
    EXPECT_TRUE(std::filesystem::is_directory(name)) << name;
    EXPECT_EQ(read_file(name + ".zip"), "earlier collection");
  }
  EXPECT_TRUE(
      logged(" ERROR: [openv check ] 作業フォルダ名が既に使われているため、この収集は行わない:"
             "RIZAvazuve_412341_20261212090311"));
  EXPECT_FALSE(logged(" ERROR: [openv check ] ディレクトリの作成不可"));
}

TEST_F(CollectionCycleTest, SerialReadOnCtl2AfterCtl1Failed) {
  SimulatedController ctl1("127.0.56.3", "--serial 412341 --exit-status 1 --fault-command system");
  SimulatedController ctl2("127.0.56.4", "--serial 412341");
  add_array(0, "127.0.56.3", "127.0.56.4");
  collect();
  auto errors = storage_lines("ERROR");
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "シリアル番号の取得失敗"), 1);
  EXPECT_EQ(fake.pauses, std::vector<unsigned>(4, 10000));
  EXPECT_EQ(report_calls, 1);
  // CTL2 worked 40 virtual seconds later.
  EXPECT_EQ(fake.commands.size(), 3u);  // packing, copying and testing the copy
  EXPECT_NE(fake.commands[0].find("RIZAvazuve_412341_20261212090347"), std::string::npos);
  EXPECT_FALSE(exists("rawdata/RIZAvazuve_412341_20261212090307"));
}

TEST_F(CollectionCycleTest, FailedConfiginfoOnCtl1RemovesItsFolderAndCtl2Collects) {
  write_file("RM_command.txt", "raidcom get system\nraidcom get parity_grp\n");
  SimulatedController ctl1("127.0.56.5", "--serial 412341");
  SimulatedController ctl2("127.0.56.6", "--serial 412341");
  ctl2.answer("parity_grp", "R 1-1\n");
  add_array(0, "127.0.56.5", "127.0.56.6");
  collect();
  EXPECT_EQ(fake.commands.front(), "rd /s /q \"" + kWorkFolder + "\" > nul");
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] [rawdata] 情報取得が不完全なフォルダを削除:rd /s /q \"" +
             kWorkFolder + "\" > nul"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] [rawdata][フォルダ削除] stdOut:, ret:0, ret_cmd:1"));
  EXPECT_TRUE(logged(" ERROR: [storage ope ] Textからのコマンド取得失敗"));
  EXPECT_EQ(report_calls, 1);
  EXPECT_EQ(fake.commands.size(), 4u);  // the removal, then packing, copying and testing
}

TEST_F(CollectionCycleTest, EmptyEntriesAreSkippedSilently) {
  SimulatedController ctl("127.0.56.7", "--serial 412341");
  disk_array_list[0].ctl_ip[0] = "127.0.56.8";  // list_number 0: not an array
  add_array(2, "127.0.56.7", "");
  collect();
  for (const std::string& line : log_lines()) {
    EXPECT_EQ(line.find("[リスト番号:0]"), std::string::npos) << line;
    EXPECT_EQ(line.find("127.0.56.8"), std::string::npos) << line;
  }
  EXPECT_TRUE(
      logged(" TRACE: [storage ope ] "
             "有効ディスクアレイリストを検出した。[リスト番号:2][インデックス番号:3]"));
}

TEST_F(CollectionCycleTest, BothControllersRefusingTheLogin) {
  SimulatedController ctl1("127.0.56.9", "--refuse-login");
  SimulatedController ctl2("127.0.56.10", "--refuse-login");
  add_array(0, "127.0.56.9", "127.0.56.10");
  collect();
  const std::string password_refused =
      " ERROR: [storage ope ] 原因:コントローラがユーザー名かパスワードを受け付けなかった。"
      "(watch_for_k.iniのuser/passwordを確かめること)";
  std::vector<std::string> lines;
  for (const std::string& line : log_lines()) {
    if (line.find("[storage ope ]") != std::string::npos && line.find(" TRACE:") != 0) {
      lines.push_back(line);
    }
  }
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          " DEBUG: [storage ope ] デフォルトユーザで実施",
          " ERROR: [storage ope ] ディスクアレイへのログインに失敗した(Session create "
          "Error)。[IP:127.0.56.9]",
          password_refused,
          " DEBUG: [storage ope ] "
          "同一ディスクアレイ装置の別コントローラ(別IPアドレス)でリトライする。",
          " ERROR: [storage ope ] ディスクアレイへのログインに失敗した(Session create "
          "Error)。[IP:127.0.56.10]",
          password_refused,
          " DEBUG: [storage ope ] "
          "同一ディスクアレイ装置の別コントローラ(別IPアドレス)でリトライする。",
          " DEBUG: [storage ope ] "
          "情報が不完全のため同一ディスクアレイ装置の別コントローラ(別IPアドレス)でリトライする：0",
          " DEBUG: [storage ope ] "
          "情報が不完全のため同一ディスクアレイ装置の別コントローラ(別IPアドレス)でリトライする：0",
          " ERROR: [storage ope ] []の全CTLで情報取得が失敗",
      }));
  EXPECT_TRUE(fake.commands.empty());
}

TEST_F(CollectionCycleTest, FailedPackingRemovesTheFolderAndThePartialArchive) {
  SimulatedController ctl("127.0.56.11", "--serial 412341");
  add_array(0, "127.0.56.11", "");
  fake.script(kPack, "", 2);
  // Each attempt finds no half archive of an earlier one: 7-Zip would add to it.
  int half_archives_found = 0;
  fake.side_effect = [&](const std::string& command) {
    if (command == kPack) {
      half_archives_found += exists(to_posix(kWorkFolder) + ".zip.tmp");
      write_file(to_posix(kWorkFolder) + ".zip.tmp", "half an archive");
    }
  };
  collect();
  EXPECT_EQ(count_commands(kPack), 3);
  EXPECT_EQ(half_archives_found, 0);
  EXPECT_EQ(count_commands(kCopy), 0);
  EXPECT_TRUE(std::filesystem::is_empty("rawdata"));
  EXPECT_TRUE(
      logged(" ERROR: [openv check ] 取得したデータの圧縮に失敗した。(return:2) "
             "[errno:0][リトライ回数:3]"));
  EXPECT_TRUE(logged(" DEBUG: [openv check ] [rawdata][フォルダ削除] stdOut:, ret:0"));
  EXPECT_TRUE(logged(
      " DEBUG: [storage ope ] "
      "情報が不完全のため同一ディスクアレイ装置の別コントローラ(別IPアドレス)でリトライする：49"));
  EXPECT_TRUE(logged(" ERROR: [storage ope ] [412341]の全CTLで情報取得が失敗"));
}

// A packed archive that cannot take its name shows the system's error code (on Windows a
// GetLastError code, which errno never held).
TEST_F(CollectionCycleTest, ARenameThatFailsAfterPackingShowsItsErrorCode) {
  SimulatedController ctl("127.0.56.28", "--serial 412341");
  add_array(0, "127.0.56.28", "");
  fake.side_effect = [&](const std::string& command) {
    if (command == kPack) {
      write_file(to_posix(kWorkFolder) + ".zip.tmp", "an archive");
    }
  };
  fake.failing_renames[kWorkFolder + ".zip"] = 32;  // ERROR_SHARING_VIOLATION
  collect();
  EXPECT_TRUE(
      logged(" ERROR: [openv check ] 取得したデータの圧縮に失敗した。(return:32) "
             "[errno:32][リトライ回数:1]"));
  EXPECT_EQ(count_commands(kCopy), 0);
  EXPECT_FALSE(exists(to_posix(kWorkFolder) + ".zip.tmp"));
}

TEST_F(CollectionCycleTest, FailedCopyLeavesNoMarkerAndEndsTheArray) {
  SimulatedController ctl("127.0.56.12", "--serial 412341");
  add_array(0, "127.0.56.12", "127.0.56.13");
  fake.script(kCopy, "", 1);
  collect();
  EXPECT_EQ(count_commands(kCopy), 3);
  EXPECT_FALSE(exists("release/RIZAvazuve_412341_20261212090307.end"));
  EXPECT_TRUE(
      logged(" ERROR: [openv check ] releaseフォルダへのログzipファイルのコピーが失敗した。"
             "(return:1) [errno:0][リトライ回数:3]"));
  for (const std::string& line : log_lines()) {
    EXPECT_EQ(line.find("127.0.56.13"), std::string::npos) << line;
  }
}

// A copy that failed for want of room leaves part of the zip in release: it goes, so that the
// disk does not stay full.
TEST_F(CollectionCycleTest, FailedCopyRemovesWhatItLeftInRelease) {
  SimulatedController ctl("127.0.56.14", "--serial 412341");
  add_array(0, "127.0.56.14", "");
  const std::string partial = "release/RIZAvazuve_412341_20261212090307.zip";
  fake.side_effect = [&](const std::string& command) {
    if (command == kCopy) {
      write_file(partial, "half a zip");
    }
  };
  fake.script(kCopy, "", 1);
  collect();
  EXPECT_FALSE(exists(partial));
  EXPECT_TRUE(exists(to_posix(kWorkFolder) + ".zip"));
  EXPECT_TRUE(
      logged(" DEBUG: [openv check ] コピーに失敗したzipファイルを削除した。"
             "(filename:release\\RIZAvazuve_412341_20261212090307.zip)"));
}

// Two arrays that answer one serial number, or serials that differ only in case (Windows names
// their folders and archives alike): the first of the pass is collected, the second not (no work
// folder, nothing packed or published, no other controller), and the summary names it.
TEST_F(CollectionCycleTest, ASecondArrayWithTheSameSerialIsNotCollected) {
  const std::pair<const char*, const char*> serials[] = {{"412341", "412341"}, {"AB12", "ab12"}};
  int number = 0;
  for (auto [serial, again] : serials) {
    SCOPED_TRACE(again);
    const int first = 22 + 7 * number++;  // .22 to .24, then .29 to .31
    const std::string array_1 = "127.0.56." + std::to_string(first);
    const std::string array_2 = "127.0.56." + std::to_string(first + 1);
    const std::string array_2_ctl2 = "127.0.56." + std::to_string(first + 2);
    SimulatedController one(array_1, std::string("--serial ") + serial);
    SimulatedController two(array_2, std::string("--serial ") + again);
    disk_array_list = DiskArrayList();
    clear_log();
    add_array(0, array_1, "");
    add_array(1, array_2, array_2_ctl2);
    collect();
    EXPECT_EQ(count_commands(kCopy), 1);
    EXPECT_EQ(disk_array_list[1].serial_number, "");
    EXPECT_EQ(disk_array_list[1].duplicate_of, "410001");
    EXPECT_TRUE(logged(std::string(" ERROR: [storage ope ] シリアル番号") + again +
                       "は装置410001が既に答えたため、装置410002のログは収集しない"
                       "(同じシリアル番号の装置が二つある)。"));
    EXPECT_TRUE(logged(" WARN : [openv check ] ログを収集できなかった装置:410002"));
    for (const std::string& line : log_lines()) {
      EXPECT_EQ(line.find(array_2_ctl2), std::string::npos) << line;
    }
  }
}

// A copy in release that does not test good is deleted and gets no ".end".
TEST_F(CollectionCycleTest, CopyThatDoesNotTestGoodIsDeletedWithoutAMarker) {
  SimulatedController ctl("127.0.56.25", "--serial 412341");
  add_array(0, "127.0.56.25", "");
  fake.script(kTest, "", 2);
  collect();
  EXPECT_FALSE(exists("release/RIZAvazuve_412341_20261212090307.zip"));
  EXPECT_FALSE(exists("release/RIZAvazuve_412341_20261212090307.end"));
  EXPECT_TRUE(exists("rawdata/RIZAvazuve_412341_20261212090307.zip"));
  EXPECT_TRUE(
      logged(" ERROR: [openv check ] releaseフォルダのログzipファイルの検査に失敗したため削除した。"
             "endファイルは作成しない。(filename:release\\RIZAvazuve_412341_20261212090307.zip)"
             "(return:2)"));
}

TEST_F(CollectionCycleTest, FailedMarkerEndsTheArrayWithoutReleaseRetention) {
  SimulatedController ctl("127.0.56.26", "--serial 412341");
  add_array(0, "127.0.56.26", "");
  fake.failing_opens.insert("release/RIZAvazuve_412341_20261212090307.end");
  collect();
  auto lines = log_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("endファイルの作成に失敗した。") != std::string::npos;
                          }),
            3);
  EXPECT_TRUE(
      logged(" ERROR: [openv check ] endファイルの作成に失敗した。"
             "(filename:release/RIZAvazuve_412341_20261212090307.end)"
             "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)(errno:13 Permission denied)"
             "[リトライ回数:3]"));
  EXPECT_FALSE(
      logged(" DEBUG: [openv check ] [releaseフォルダ] get_filename_in_directory()"
             "が正常終了した。"));
}

TEST_F(CollectionCycleTest, ThePassSaysHowManyArraysWereCollectedAndNamesTheOthers) {
  SimulatedController ctl("127.0.56.16", "--serial 412341");
  SimulatedController refusing("127.0.56.17", "--refuse-login");
  add_array(0, "127.0.56.16", "");
  add_array(1, "127.0.56.17", "");
  EXPECT_TRUE(collect());
  auto lines = log_lines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{
                " INFO : [openv check ] 収集結果:監視対象の装置2台のうち1台のログを収集した。",
                " WARN : [openv check ] ログを収集できなかった装置:410002"}));
}

// A list that cannot be run costs no login at all.
TEST_F(CollectionCycleTest, AnUnsupportedCommandListVisitsNoArray) {
  write_file("RM_command.txt", "raidcom get system\nraidcom modify ldev\n");
  add_array(0, "127.0.56.18", "127.0.56.19");
  EXPECT_FALSE(collect());
  for (const std::string& line : log_lines()) {
    EXPECT_EQ(line.find("127.0.56.1"), std::string::npos) << line;
  }
  EXPECT_TRUE(
      logged(" ERROR: [openv check ] 非対応コマンドのため処理を終了(2行目)(記述内容:"
             "raidcom modify ldev)"));
}

// Older generations go only once the new archive exists: a failed collection costs nothing.
TEST_F(CollectionCycleTest, RawdataRetentionRunsOnlyAfterANewArchive) {
  const std::string old = "rawdata/RIZAvazuve_412341_20261101000000";
  std::filesystem::create_directory(old);
  write_file(old + ".zip", "zip");
  watch_settings.log_life_time = 1;
  write_file("RM_command.txt", "raidcom get system\nraidcom get port\n");
  SimulatedController failing("127.0.56.20",
                              "--serial 412341 --exit-status 1 --fault-command port");
  add_array(0, "127.0.56.20", "");
  collect();
  EXPECT_TRUE(exists(old + ".zip"));
  EXPECT_TRUE(exists(old));

  SimulatedController working("127.0.56.21", "--serial 412341");
  working.answer("port", "CL1-A\n");
  add_array(0, "127.0.56.21", "");
  collect();
  EXPECT_FALSE(exists(old + ".zip"));
  EXPECT_FALSE(exists(old));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("rawdata"),
                          std::filesystem::directory_iterator()),
            2);  // the new folder and its zip
}

TEST_F(CollectionCycleTest, DumpResultJoinsTheSummary) {
  SimulatedController ctl("127.0.56.27", "--serial 412341");
  add_array(0, "127.0.56.27", "");
  watch_settings.set(kDumpCollectionSwitch, true);
  watch_settings.user = "operator";
  watch_settings.password = "secret";
  dump_result = false;
  collect();
  EXPECT_TRUE(logged(" DEBUG: [storage ope ] 任意ユーザで実施"));
  EXPECT_TRUE(logged(" ERROR: [ssh control ] authentication by password failed:-18"));
  watch_settings.user.clear();
  clear_log();
  collect();
  EXPECT_TRUE(
      logged(" INFO : [openv check ] configinfo収集:取得成功 / 構成レポート収集:取得成功 / "
             "DUMP収集:未取得"));
}

// Every optional row of the program's table, each alone on a stand-in: with its switch on it runs
// once, after every step on the controller and before the pack, and the summary names it after
// them; with every switch at its default, only the rows that are on by default run.
TEST_F(CollectionCycleTest, EveryOptionalRowRunsAfterTheStepsAndBeforeThePack) {
  SimulatedController ctl("127.0.56.28", "--serial 412341");
  add_array(0, "127.0.56.28", "");
  CollectionSteps steps = stand_in_steps();
  for (OptionalStep& step : steps.optional_steps) {
    step.run = optional_stand_in;
  }
  commands_run = &fake.commands;
  const std::string done_on_controller =
      " INFO : [openv check ] configinfo収集:取得成功 / 構成レポート収集:取得成功";
  ASSERT_FALSE(steps.optional_steps.empty());
  for (const OptionalStep& row : steps.optional_steps) {
    SCOPED_TRACE(row.name);
    for (const OptionalStep& other : steps.optional_steps) {
      watch_settings.set(other.setting, &other == &row);
    }
    optional_calls.clear();
    report_calls = 0;
    fake.commands.clear();
    clear_log();
    collect(steps);
    ASSERT_EQ(optional_calls.size(), 1u);
    EXPECT_EQ(optional_calls[0].reports_before, 1);
    EXPECT_TRUE(optional_calls[0].configinfo_there);
    EXPECT_FALSE(optional_calls[0].packed);
    EXPECT_TRUE(logged(done_on_controller + " / " + row.name + ":取得成功"));
  }
  watch_settings = WatchSettings();
  optional_calls.clear();
  clear_log();
  collect(steps);
  std::string summary = done_on_controller;
  for (const OptionalStep& row : steps.optional_steps) {
    summary += row.setting.default_on ? std::string(" / ") + row.name + ":取得成功" : "";
  }
  EXPECT_EQ(optional_calls.size(),
            static_cast<size_t>(
                std::count_if(steps.optional_steps.begin(), steps.optional_steps.end(),
                              [](const OptionalStep& row) { return row.setting.default_on; })));
  EXPECT_TRUE(logged(summary)) << summary;
}

}  // namespace
