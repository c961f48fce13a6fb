#!/usr/bin/env bash
# Smoke test of the Windows build under Wine, headless.
#   wine_smoke.sh WINDOWS_BUILD_DIR LINUX_ZIVO_WATCH LINUX_WINCMD CONTROLLER_SIM
# The Linux program is the reference: a start in an empty program folder must write the same log
# lines, time stamps aside, on both platforms.
set -u
windows_build=$1
linux_program=$2
linux_wincmd=$3
controller_sim=$4

source "$(dirname "$0")/wine_env.sh"
use_wine_prefix "$windows_build/wine-prefix"
work=$(mktemp -d /tmp/zivo_wine_smoke_XXXXXX)
controller=""
trap '[ -n "$controller" ] && kill "$controller"; rm -rf "$work"' EXIT

# The log's lines without their 19-character time stamps.
log_body() {
  cut -b 20- "$1/ZIVO_WATCH_EXEC_for_k.log"
}

# Each program's own folder, in its release folder registered already and in its log's path in
# the event entry: the values in which the two logs differ, shown as <release> and <log>.
windows_release="Z:${work//\//\\}\\windows\\release"
linux_release="$work/linux/release"
windows_log="Z:${work//\//\\}\\windows\\ZIVO_WATCH_EXEC_for_k.log"
linux_log="$work/linux/ZIVO_WATCH_EXEC_for_k.log"
sed_literal() {
  printf '%s' "$1" | sed 's/[\\.|]/\\&/g'
}
comparable_log() {
  log_body "$1" | sed -e "s|$(sed_literal "$2")|<release>|g" -e "s|$(sed_literal "$3")|<log>|g"
}

echo "== version option"
mkdir "$work/version"
cp "$windows_build/zivo_watch.exe" "$work/version/"
banner=$(cd "$work/version" && wine zivo_watch.exe -V)
status=$?
check "-V exits with 0 (got $status)" [ "$status" -eq 0 ]
check "-V prints the banner (got: $banner)" \
  [ "$(printf '%s\n' "$banner" | head -n 1 | tr -d '\r')" = "Velmora command tool  Version 1.01" ]
(cd "$work/version" && wine zivo_watch.exe -v >/dev/null)
status=$?
check "-v exits with -1 (got $status)" [ "$status" -eq 255 ]

echo "== a start in an empty program folder, against the Linux build"
mkdir "$work/windows" "$work/linux"
cp "$windows_build/zivo_watch.exe" "$work/windows/"
cp "$linux_program" "$linux_wincmd" "$work/linux/"
# Only the ini files: the watch settings spare the start their retries, and without the
# management software (no SVP_HOME) the run ends at the discovery.
for folder in "$work/windows" "$work/linux"; do
  printf 'level=trace' >"$folder/log_config_for_k.ini"
  printf 'start_collection=on\n' >"$folder/watch_for_k.ini"
done
(cd "$work/windows" && ZIVO_STORAGE_PATH=$windows_release env -u SVP_HOME wine zivo_watch.exe)
status=$?
check "the Windows start ends with -1 without the management software (got $status)" \
  [ "$status" -eq 255 ]
(cd "$work/linux" && ZIVO_STORAGE_PATH=$linux_release env -u SVP_HOME ./zivo_watch)
check "rawdata and release are created" [ -d "$work/windows/rawdata" -a -d "$work/windows/release" ]
check "the log is written" [ -s "$work/windows/ZIVO_WATCH_EXEC_for_k.log" ]
if ! cmp -s <(comparable_log "$work/windows" "$windows_release" "$windows_log") \
  <(comparable_log "$work/linux" "$linux_release" "$linux_log"); then
  diff <(comparable_log "$work/windows" "$windows_release" "$windows_log" | iconv -f CP932 -t UTF-8) \
    <(comparable_log "$work/linux" "$linux_release" "$linux_log" | iconv -f CP932 -t UTF-8) |
    head -n 20
  check "Windows and Linux logs have the same bytes" false
else
  check "Windows and Linux logs have the same bytes" true
fi

echo "== the registration of ZIVO_STORAGE_PATH from the program's path"
mkdir "$work/register"
cp "$windows_build/zivo_watch.exe" "$work/register/"
printf 'level=debug' >"$work/register/log_config_for_k.ini"
printf 'start_collection=on\n' >"$work/register/watch_for_k.ini"
(cd "$work/register" && env -u ZIVO_STORAGE_PATH -u SVP_HOME wine zivo_watch.exe)
expected="SETX /M ZIVO_STORAGE_PATH \"Z:${work//\//\\}\\register\\release\" > nul"
check "GetModuleFileNameA names the program's folder" \
  grep -qF "($expected)" "$work/register/ZIVO_WATCH_EXEC_for_k.log"

echo "== the win32 seam's calls"
mkdir -p "$work/seam/list/folder.zip"
touch "$work/seam/list/RIZAvazuve_41_1.zip" "$work/seam/list/RIZAvazuve_41_2.zip" \
  "$work/seam/list/RIZAvazuve_41_2.end"
cp "$windows_build/win32_seam_check.exe" "$work/seam/"
"$controller_sim" --address 127.0.53.1 >"$work/controller.out" &
controller=$!
for _ in $(seq 50); do
  grep -q listening "$work/controller.out" 2>/dev/null && break
  sleep 0.1
done
seam=$(cd "$work/seam" && wine win32_seam_check.exe list 127.0.53.1 | tr -d '\r')
expected_seam="popen:1:seam:3
system:4:oops 
limit:-3
find:0:RIZAvazuve_41_1.zip
find:0:RIZAvazuve_41_2.zip
find:16:folder.zip
find-result:0
find-missing:2
module:1:Z:${work//\//\\}\\seam\\win32_seam_check.exe
libssh2:1.11.1
ssh:0:0:1"
if [ "$seam" != "$expected_seam" ]; then
  diff <(printf '%s\n' "$expected_seam") <(printf '%s\n' "$seam")
  check "_popen, _pclose, system, _findfirst64i32, GetModuleFileNameA, libssh2 and SSH over Winsock" false
else
  check "_popen, _pclose, system, _findfirst64i32, GetModuleFileNameA, libssh2 and SSH over Winsock" true
fi

echo "wine smoke: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
