#!/usr/bin/env bash
# Whole collection passes of zivo_watch.exe under Wine, from the Windows package unzipped as an
# operator would, on a simulated maintenance PC laid out for Windows by sim/build_site.sh, with
# the controllers on loopback addresses and the Windows build of the raidinf stand-in, a real
# Dump_MoreRapid.bat and 7-Zip's own 7za.exe. The Linux program on a
# twin site is the reference for the configinfo files.
#   wine_pass.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -u
windows_build=$(realpath "$1")
linux_build=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)
source "$here/wine_env.sh"
use_wine_prefix "$windows_build/wine-prefix"
work=$(mktemp -d /tmp/zivo_wine_pass_XXXXXX)
sites=()
trap 'for site in "${sites[@]}"; do bash "$source_root/sim/controllers.sh" stop "$site"; done
  rm -f "$WINEPREFIX/dosdevices/d:"; rm -rf "$work"' EXIT

# build_site NAME OPTIONS...: a site in $work/NAME, its controllers started but those listed in
# $down, and those listed in $syn_dropping never answering the TCP handshake. For Windows unless
# "--linux" is the first option.
build_site() {
  local site=$work/$1
  shift
  local platform=(--windows "$windows_build" --wine-prefix "$WINEPREFIX")
  if [ "${1:-}" = --linux ]; then
    platform=()
    shift
  fi
  bash "$source_root/sim/build_site.sh" --root "$site" --program "$linux_build" "${platform[@]}" \
    "$@" >/dev/null || exit 1
  for address in ${down:-}; do
    sed -i "/^$address /d" "$site/controllers.txt"
  done
  for address in ${syn_dropping:-}; do
    sed -i "/^$address /s/\$/ --drop-syns/" "$site/controllers.txt"
  done
  sites+=("$site")
  bash "$source_root/sim/controllers.sh" start "$site" "$linux_build" || exit 1
}

# run_pass SITE [linux]: one pass from the site's program folder in the site's environment; the
# exit status. Wine's trace of the event log (the type and id of each ReportEventW, and its text,
# escaped and cut), or the channels that $trace names, goes to SITE/wine-trace.txt.
run_pass() {
  local site=$1 program=zivo_watch.exe runner=wine
  [ "${2:-}" = linux ] && program=./zivo_watch runner=""
  (
    cd "$site/program" || exit 1
    while IFS= read -r line; do
      export "${line%%=*}=${line#*=}"
    done <"$site/site.env"
    WINEDEBUG=${trace:-fixme+advapi,+eventlog} $runner $program </dev/null >/dev/null 2>"$site/wine-trace.txt"
  )
}

# event_of SITE: "TYPE ID" of each entry the last pass wrote to the event log, as Wine's trace
# shows them (EVENTLOG_ERROR_TYPE 0x0001, WARNING 0x0002, INFORMATION 0x0004).
event_of() {
  sed -n 's/.*fixme:advapi:ReportEventW ([^,]*,\(0x[0-9a-f]*\),0x[0-9a-f]*,\(0x[0-9a-f]*\),.*/\1 \2/p' \
    "$1/wine-trace.txt"
}

# run_pass_elsewhere SITE FOLDER: one pass of D:\program\zivo_watch.exe started in FOLDER, as a
# scheduled task without "Start in" starts it; the exit status.
run_pass_elsewhere() {
  local site=$1 folder=$2
  (
    cd "$folder" || exit 1
    while IFS= read -r line; do
      export "${line%%=*}=${line#*=}"
    done <"$site/site.env"
    wine 'D:\program\zivo_watch.exe' </dev/null >/dev/null 2>&1
  )
}

# A pass names its folders by the second: the next one must start in a later second.
next_second() {
  local start
  start=$(date +%s)
  while [ "$(date +%s)" -eq "$start" ]; do sleep 0.1; done
}

log_of() { iconv -f CP932 -t UTF-8 "$1/program/ZIVO_WATCH_EXEC_for_k.log" | tr -d '\r'; }
names() { (cd "$1" && ls -1 | grep -e "$2" | grep -e "$3\$" || true); }
count() { names "$@" | grep -c . ; }
newest() { names "$@" | sort | tail -n 1; }
# The names in a zip, as Debian's 7za lists them.
zip_names() { 7za l -slt "$1" | sed -n 's/^Path = //p' | tail -n +2 | sort; }

# check_collected SITE SERIAL: the newest collection of SERIAL is complete, packed and published.
check_collected() {
  local site=$1 serial=$2 folder zip
  folder=$(newest "$site/program/rawdata" "_${serial}_" '[0-9]')
  zip=$site/program/rawdata/$folder.zip
  check "$serial: a folder and a zip in rawdata" [ -n "$folder" -a -f "$zip" ]
  check "$serial: its zip and .end in release" \
    [ -f "$site/program/release/$folder.zip" -a -f "$site/program/release/$folder.end" ]
  local contents
  contents=$(zip_names "$zip" | tr '\n' ' ' | sed 's/[0-9]\{14\}/T/g')
  check "$serial: the zip holds K-series.txt, the configinfo file, the report and the dump (got: $contents)" \
    [ "$contents" = "${serial}_T_configinfo.txt K-series.txt Report_T_ConfigReport_Zvn.tgz dump_${serial}_T dump_${serial}_T/hdcp.tgz " ]
}

echo "== a pass over two arrays, the first one's CTL1 down, dumps on"
down="127.90.1.1" build_site windows --arrays 2 --network 90 --dump on
down="" build_site linux --linux --arrays 2 --network 91 --dump on
run_pass "$work/windows"
status=$?
check "the pass ends with 0 (got $status)" [ "$status" -eq 0 ]
check "the program folder is the package unzipped" \
  cmp -s "$work/windows/program/zivo_watch.exe" \
  <(7za e -so "$(ls "$windows_build"/zivo_watch-*-win64.zip)" '*/zivo_watch.exe')
check "the package's README-windows.txt is there" [ -f "$work/windows/program/README-windows.txt" ]
# CTL1 of the first array was down: an ERROR, so a Warning entry although both were collected.
check "one Warning entry (1001) in the event log (got: $(event_of "$work/windows"))" \
  [ "$(event_of "$work/windows")" = "0x0002 0x000003e9" ]
run_pass "$work/linux" linux
check "CTL1 of the first array is reported down" \
  grep -q 'ディスクアレイへのログインに失敗した(Session create Error)。\[IP:127.90.1.1\]' \
  <(log_of "$work/windows")
for serial in 412341 412342; do
  check_collected "$work/windows" "$serial"
  windows_info=$(ls "$work/windows/program/rawdata/"*"_${serial}_"*/*_configinfo.txt)
  linux_info=$(ls "$work/linux/program/rawdata/"*"_${serial}_"*/*_configinfo.txt)
  check "$serial: the configinfo file has the Linux program's bytes" cmp -s "$windows_info" "$linux_info"
done
registered=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' \
  /v ZIVO_STORAGE_PATH 2>/dev/null | tr -d '\r')
check "ZIVO_STORAGE_PATH is registered machine-wide (got: $registered)" \
  grep -q 'ZIVO_STORAGE_PATH.*D:\\program\\release' <<<"$registered"

echo "== a second pass keeps the generations"
next_second
registrations=$(log_of "$work/windows" | grep -c 'GetModuleFileName()情報を元にパス情報を生成$')
# The release folder named in other case and with a separator at its end is the same folder.
ZIVO_STORAGE_PATH='d:\PROGRAM\release\' run_pass "$work/windows"
status=$?
check "the second pass ends with 0 (got $status)" [ "$status" -eq 0 ]
check "the same release folder in another form is not registered again" [ "$registrations" -eq \
  "$(log_of "$work/windows" | grep -c 'GetModuleFileName()情報を元にパス情報を生成$')" ]
for serial in 412341 412342; do
  check_collected "$work/windows" "$serial"
  check "$serial: rawdata holds two generations" \
    [ "$(count "$work/windows/program/rawdata" "_${serial}_" '.zip')" -eq 2 ]
  check "$serial: release holds the newest archive only" \
    [ "$(count "$work/windows/program/release" "_${serial}_" '.zip')" -eq 1 ]
done

echo "== a start in another folder (C:\\windows) works in the program's own"
windows_folder=$WINEPREFIX/drive_c/windows
next_second
run_pass_elsewhere "$work/windows" "$windows_folder"
status=$?
check "the pass started in C:\\windows ends with 0 (got $status)" [ "$status" -eq 0 ]
check "it says that it works in its own folder" \
  grep -q 'DEBUG: \[openv check \] 本ツールのフォルダを作業フォルダとした。(D:\\program\\)$' \
  <(log_of "$work/windows")
check "it leaves nothing of its own in C:\\windows" bash -c "cd '$windows_folder' &&
  ! ls -d rawdata release tmp tmp_env zivo_watch.lock ZIVO_WATCH_EXEC_for_k.log 2>/dev/null | grep -q ."
for serial in 412341 412342; do
  check_collected "$work/windows" "$serial"
done

echo "== a start whose search file names a wrong folder searches the disks"
printf '# Storage LOG Collect search file\r\ninfo_raidinf_exe=C:\\nowhere\r\n' \
  >"$work/windows/program/search_file_for_k.ini"
next_second
run_pass "$work/windows"
status=$?
check "the third pass ends with 0 (got $status)" [ "$status" -eq 0 ]
check "raidinf.exe is found on drive C:" \
  grep -q '^C:\\Program Files (x86)\\raidinf\\raidinf.exe$' <(log_of "$work/windows")
check "search_file_for_k.ini is rewritten" \
  grep -q '^info_raidinf_exe=C:\\Program Files (x86)\\raidinf' \
  <(tr -d '\r' <"$work/windows/program/search_file_for_k.ini")

echo "== a 7za.exe that never ends is ended at the time limit, and the pass goes on to its end"
mv "$work/windows/program/7za.exe" "$work/7za.exe.saved"
cp "$windows_build/sim-windows/hang.exe" "$work/windows/program/7za.exe"
next_second
ZIVO_COMMAND_TIME_LIMIT_MS=1500 run_pass "$work/windows"
status=$?
mv "$work/7za.exe.saved" "$work/windows/program/7za.exe"
# Nothing could be packed, so nothing was published: the pass has failed.
check "the pass with the hung 7za ends with -1 (got $status)" [ "$status" -eq 255 ]
check "the ERROR names 7za.exe" grep -q '終了させた。(7za.exe)$' <(log_of "$work/windows")
check "no 7za.exe is left running" bash -c '! pgrep -f "7za[.]exe a" >/dev/null'
check "the log ends with the pass's end" \
  grep -q '処理終了(rc:-1)$' <(log_of "$work/windows" | tail -n 1)
check "one Error entry (1002) in the event log (got: $(event_of "$work/windows"))" \
  [ "$(event_of "$work/windows")" = "0x0001 0x000003ea" ]
check "the Error entry holds the ERROR that decided it" \
  grep -q 'eventlog:ReportEventW L"ERROR:\[' "$work/windows/wine-trace.txt"

echo "== a controller whose host key changed gets no password"
check "the passes pinned the controllers they met" \
  grep -q '^\[127.90.2.1\]:20522 ssh-ed25519 ' "$work/windows/program/known_hosts_for_k.txt"
bash "$source_root/sim/controllers.sh" stop "$work/windows"
rm -f "$work/windows/controllers/410002/host_key_127.90.2.1"
bash "$source_root/sim/controllers.sh" start "$work/windows" "$linux_build" || exit 1
next_second
run_pass "$work/windows"
status=$?
check "the pass with a changed key ends with 0 (got $status)" [ "$status" -eq 0 ]
check "the changed key is refused" \
  grep -q 'ホスト鍵が記録と異なるため、パスワードを送らない。\[IP:127.90.2.1\]' <(log_of "$work/windows")
check_collected "$work/windows" 412342

echo "== a pass ended from outside while 7za.exe hangs takes it with it"
down="" build_site killed --arrays 1 --network 100 --dump off
cp "$windows_build/sim-windows/hang.exe" "$work/killed/program/7za.exe"
run_pass "$work/killed" &
runner=$!
for wait in $(seq 1 600); do
  pgrep -f '7za[.]exe a' >/dev/null && break
  sleep 0.1
done
check "the hung 7za.exe ran" pgrep -f '7za[.]exe a' >/dev/null
# As the scheduler's time limit or a shutdown ends it: the program's process, at once.
for pid in $(pgrep -f 'zivo_watch[.]exe'); do
  [ "$(readlink "/proc/$pid/cwd")" = "$work/killed/program" ] && kill -KILL "$pid"
done
wait "$runner"
gone=false
for wait in $(seq 1 100); do
  pgrep -f '7za[.]exe a' >/dev/null || { gone=true; break; }
  sleep 0.1
done
check "no 7za.exe outlived the pass" $gone
pkill -KILL -f '7za[.]exe a' 2>/dev/null

echo "== a dump batch file that finishes its work in a helper it leaves running"
down="" build_site later --arrays 1 --network 94 --dump on --dump-batch later
run_pass "$work/later"
status=$?
check "the pass ends with 0 (got $status)" [ "$status" -eq 0 ]
check "the first attempt finds no dump yet" grep -q 'WARN : \[storage ope \] DUMP取得失敗' \
  <(log_of "$work/later")
check "a later attempt finds the helper's dump" grep -q 'DUMP収集:取得成功\( /\|$\)' \
  <(log_of "$work/later")
check_collected "$work/later" 412341

echo "== a dump batch file that leaves a helper writing to its output for ever"
down="" build_site writer --arrays 1 --network 95 --dump on --dump-batch writer
started=$SECONDS
ZIVO_COMMAND_TIME_LIMIT_MS=5000 run_pass "$work/writer"
status=$?
check "the pass ends with 0 (got $status)" [ "$status" -eq 0 ]
check "the pass did not wait for the helper ($((SECONDS - started)) s)" \
  [ $((SECONDS - started)) -lt 60 ]
check "a WARN names the batch file" \
  grep -q 'コマンドの終了後も出力が続いたため、読むのをやめた。(.*Dump_MoreRapid.bat)$' \
  <(log_of "$work/writer")
check "no writer.exe is left running" bash -c '! pgrep -r R,S,D -f "writer[.]exe" >/dev/null'
check_collected "$work/writer" 412341

echo "== a pass that misses one of two arrays"
down="127.97.2.1 127.97.2.2" build_site missing --arrays 2 --network 97 --dump on
run_pass "$work/missing"
status=$?
check "the pass ends with 0 (got $status)" [ "$status" -eq 0 ]
check "one Warning entry (1001) in the event log (got: $(event_of "$work/missing"))" \
  [ "$(event_of "$work/missing")" = "0x0002 0x000003e9" ]
# Wine's trace cuts the entry's text: its beginning is the ERRORs it quotes.
check "the Warning entry quotes the pass's first ERROR" \
  grep -q 'eventlog:ReportEventW L"ERROR:\[ssh control \] failed to connect' \
  "$work/missing/wine-trace.txt"

echo "== a controller that never answers the TCP handshake"
down="" syn_dropping=127.96.1.1 build_site silent --arrays 1 --network 96 --dump on
started=$SECONDS
ZIVO_SSH_CONNECT_LIMIT_MS=3000 run_pass "$work/silent"
status=$?
check "the pass ends with 0 (got $status)" [ "$status" -eq 0 ]
check "CTL1 was given up at the connect limit ($((SECONDS - started)) s)" \
  [ $((SECONDS - started)) -lt 60 ]
check "its connect timed out with WSAETIMEDOUT" \
  grep -q 'failed to connect! check address(error:10060)' <(log_of "$work/silent")
check_collected "$work/silent" 412341

echo "== a site whose SVP_HOME holds a blank"
down="" build_site blank --arrays 1 --network 92 --dump on --svp-folder 'svp home'
run_pass "$work/blank"
status=$?
check "the pass ends with 0 (got $status)" [ "$status" -eq 0 ]
check_collected "$work/blank" 412341

echo "== nothing planted in libcrypto's folder or beside the program is read or loaded"
down="" build_site planted --arrays 1 --network 98 --dump on
openssl_folder="$WINEPREFIX/drive_c/Program Files/zivo_watch/openssl"
check "libcrypto's folder is where the configuration is planted" \
  grep -qx 'C:/Program Files/zivo_watch/openssl' <(strings -a "$windows_build/zivo_watch.exe")
mkdir -p "$openssl_folder/modules"
printf '%s\r\n' 'openssl_conf = planted' '[planted]' 'providers = providers' '[providers]' \
  'planted = module' '[module]' 'activate = 1' \
  'module = C:\Program Files\zivo_watch\openssl\modules\planted.dll' \
  >"$openssl_folder/openssl.cnf"
# A DLL of Wine's own under each name, so that a load would succeed and show: the module, and
# beside the program the libraries that the program loads after its start.
later_loaded="bcrypt crypt32 rsaenh"
for name in $later_loaded; do
  cp "$WINEPREFIX/drive_c/windows/system32/version.dll" "$work/planted/program/$name.dll"
done
cp "$WINEPREFIX/drive_c/windows/system32/version.dll" "$openssl_folder/modules/planted.dll"
trace=+pid,+loaddll,+file run_pass "$work/planted"
status=$?
rm -rf "$WINEPREFIX/drive_c/Program Files/zivo_watch"
# The program's own process: cmd.exe and 7za.exe inherit the trace.
own=$(grep -m1 'loaddll.*Loaded L".*zivo_watch[.]exe"' "$work/planted/wine-trace.txt" | cut -d: -f1)
grep "^$own:" "$work/planted/wine-trace.txt" >"$work/planted/own-trace.txt"
check "the pass with planted files ends with 0 (got $status)" [ "$status" -eq 0 ]
check "no openssl.cnf is opened" bash -c '! grep -qi "openssl[.]cnf" "$1"' _ "$work/planted/own-trace.txt"
for name in $later_loaded; do
  check "$name.dll is loaded from System32" \
    grep -qiF "Loaded L\"C:\\\\windows\\\\system32\\\\$name.dll\"" "$work/planted/own-trace.txt"
  check "$name.dll beside the program is not loaded" \
    bash -c '! grep -qiF "Loaded L\"D:\\\\program\\\\$1.dll\"" "$2"' _ "$name" "$work/planted/own-trace.txt"
done
check "the planted module is neither opened nor loaded" \
  bash -c '! grep -qi "planted[.]dll" "$1"' _ "$work/planted/own-trace.txt"
check_collected "$work/planted" 412341

echo "== two passes with config_changes=on, the controller's answer changed between them"
down="" build_site changes --arrays 1 --network 103 --changes on
run_pass "$work/changes"
sed -i 's/^CL2-A  FIBRE TAR   AUT  D9/CL2-A  FIBRE TAR   AUT  DA/' \
  "$work/changes/controllers/410001/port.txt"
sleep 1  # a new second for the second collection's name
run_pass "$work/changes"
status=$?
check "the second pass ends with 0 (got $status)" [ "$status" -eq 0 ]
published=$(newest "$work/changes/program/release" "_412341_" '.zip')
report=$(7za e -so "$work/changes/program/release/$published" configinfo_changes.txt 2>/dev/null |
  iconv -f CP932 -t UTF-8 | tr -d '\r')
check "the second zip's report compares with the first archive" \
  grep -q '^前回のアーカイブ:rawdata\\RIZAvazuve_412341_[0-9]*\.zip$' <<<"$report"
check "it shows the changed line of the answer" \
  bash -c 'grep -q "^-CL2-A  FIBRE TAR   AUT  D9" <<<"$1" && grep -q "^+CL2-A  FIBRE TAR   AUT  DA" <<<"$1"' \
  _ "$report"
check "the log counts the change" grep -q 'INFO : \[openv check \] 構成の変更:前回の収集(.*)から追加1行、削除1行。$' \
  <(log_of "$work/changes")
check "the entry is Information 1003 (got: $(event_of "$work/changes"))" \
  [ "$(event_of "$work/changes")" = "0x0004 0x000003eb" ]
check "no ERROR in the log" bash -c '! grep -q " ERROR: " <<<"$1"' _ "$(log_of "$work/changes")"

echo "== the package: settings as templates only, and the third-party notices"
7za x -y -o"$work/package" "$(ls "$windows_build"/zivo_watch-*-win64.zip | head -n 1)" >/dev/null
unpacked=$(ls -d "$work"/package/zivo_watch-*-win64)
for name in watch_for_k.ini log_config_for_k.ini search_file_for_k.ini RM_command.txt \
  config_changes_ignore_for_k.txt; do
  check "$name is a template, not under its live name" \
    [ -f "$unpacked/templates/$name" -a ! -e "$unpacked/$name" ]
done
notices=$(tr -d '\r' <"$unpacked/THIRD-PARTY-NOTICES.txt")
for part in "libssh2 1.11.1" "OpenSSL 3." "Apache License" "MinGW-w64" "winpthreads" \
  "Runtime Library Exception" "GCC RUNTIME LIBRARY EXCEPTION" "Version 3.1, 31 March 2009" \
  "GNU GENERAL PUBLIC LICENSE" "GNU LESSER GENERAL PUBLIC LICENSE" "7z2107-src.7z" \
  "BSD 3-clause licence of its BSD parts" "Redistribution and use in source and binary forms" \
  "dtl (Debian's libdtl-dev" "Tatsuhiko Kubo"; do
  check "the notices name $part" grep -qF "$part" <<<"$notices"
done
# Every text file of the package as Notepad reads it on the maintenance PC: CR LF, in code page 932
# but for the notices, whose authors' names need UTF-8 (with a byte-order mark).
while IFS= read -r text_file; do
  check "$(basename "$text_file") has CR LF line ends only" \
    bash -c '! grep -qa $'"'"'[^\r]$\|^$'"'"' "$1"' _ "$text_file"
  if [ "$(basename "$text_file")" = THIRD-PARTY-NOTICES.txt ]; then
    check "THIRD-PARTY-NOTICES.txt is UTF-8 with a byte-order mark" \
      bash -c '[ "$(head -c 3 "$1" | od -An -tx1 | tr -d " ")" = efbbbf ] &&
        iconv -f UTF-8 -t UTF-8 "$1" >/dev/null' _ "$text_file"
  else
    check "$(basename "$text_file") is code page 932" \
      bash -c 'iconv -f CP932 -t UTF-8 "$1" >/dev/null' _ "$text_file"
  fi
done < <(find "$unpacked" -name '*.txt' -o -name '*.ini')
named=$(grep -o '7-Zip (a) [0-9.]*' <<<"$notices" | head -n 1)
shipped=$(wine "$unpacked/7za.exe" </dev/null 2>/dev/null | tr -d '\r' |
  grep -o '7-Zip (a) [0-9.]*' | head -n 1)
check "the notices name the 7-Zip that 7za.exe is (named: $named, 7za.exe: $shipped)" \
  [ -n "$named" -a "$named" = "$shipped" ]

if [ "$failed" -gt 0 ]; then
  for site in "${sites[@]}"; do
    echo "-- the WARN and ERROR lines of $(basename "$site")'s log"
    log_of "$site" | grep -E '^.{20}(WARN |ERROR):' | cut -c 1-300
  done
fi
echo "wine pass: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
