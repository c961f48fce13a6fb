#!/usr/bin/env bash
# One collection pass of zivo_watch on a simulated maintenance PC in demo/, and what it left.
#   ./demo.sh             the Linux program
#   ./demo.sh --windows   the Windows program from its package, under Wine (it cross-builds it
#                         first, which takes a while the first time)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

windows=false
case ${1:-} in
  "") ;;
  --windows) windows=true ;;
  *)
    echo "usage: ./demo.sh [--windows]" >&2
    exit 2
    ;;
esac

# A build says nothing unless it fails: then its output is shown.
quiet_build() {
  local output
  output=$(mktemp /tmp/zivo_demo_build.XXXXXX)
  if ! "$@" >"$output" 2>&1; then
    tail -n 60 "$output" >&2
    rm -f "$output"
    return 1
  fi
  rm -f "$output"
}

step "install the packages the build needs" install_packages "${LINUX_PACKAGES[@]}"
# Only what the demo runs: the program, the command interpreter's stand-in and the simulators.
step "build the program, wincmd and the simulators (build/)" \
  quiet_build env BUILD_TARGETS="zivo_watch wincmd zivo_controller_sim zivo_raidinf_sim" \
  bash -c "source scripts/common.sh && build_linux"
site_options=()
# The Windows build's own steps, each library and the program with its time, and nothing else of
# its output unless it fails.
build_windows_steps() {
  local output status=0
  output=$(mktemp /tmp/zivo_demo_build.XXXXXX)
  ./build-windows.sh 2>&1 | tee "$output" | grep --line-buffered '^==> done: ' || true
  status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || tail -n 60 "$output" >&2
  rm -f "$output"
  return "$status"
}

if $windows; then
  step "cross-build the Windows program and its package (build-windows/)" build_windows_steps
  source tests/windows/wine_env.sh
  use_wine_prefix "$PWD/build-windows/demo-prefix"
  site_options=(--windows "$PWD/build-windows" --wine-prefix "$WINEPREFIX")
fi

# The simulated maintenance PC: the management software watching three arrays, the second of them
# not monitored, raidinf on drive C:, and the program folder with its ini files, dumps and the
# change report included.
# For Windows the program folder is the package unzipped, with the stand-ins of the Windows tools
# that Wine lacks, registry values and a drive D: done for you.
rm -rf demo
step "lay out the simulated maintenance PC (demo/)" \
  bash sim/build_site.sh --root "$PWD/demo" --program build --arrays 3 --status Ready,Stopped,Ready \
  --dump on --changes on --level trace "${site_options[@]}"
# The site's environment, its values as they stand (Windows paths hold backslashes).
while IFS= read -r line; do
  export "${line%%=*}=${line#*=}"
done <demo/site.env
# The controllers of the arrays, on loopback addresses, for as long as the demo runs.
trap 'bash sim/controllers.sh stop demo; $windows && rm -f "$WINEPREFIX/dosdevices/d:"' EXIT
step "start the arrays' simulated controllers" bash sim/controllers.sh start demo build

# The log is code page 932 with CR LF; shown here as UTF-8.
show_log() {
  iconv -f CP932 -t UTF-8 demo/program/ZIVO_WATCH_EXEC_for_k.log | tr -d '\r'
}

# The program, as the scheduler starts it; under Wine with its trace of the event log.
run_program() {
  if $windows; then
    (cd demo/program && WINEDEBUG=fixme+advapi,+eventlog wine zivo_watch.exe "$@" \
      2>../wine-trace.txt </dev/null)
  else
    (cd demo/program && ./zivo_watch "$@")
  fi
}

# The pass in plain words, from its log and its folders.
in_plain_words() {
  local log summary missed
  log=$(show_log)
  echo "The pass ended with exit status $status ($([ "$status" -eq 0 ] && echo "success" ||
    echo "failure: the ERROR lines of the log say why"))."
  sed -n 's/.*確認フォルダ : \([^ ]*\)  \/装置状態 : \(.*\)$/\1 \2/p' <<<"$log" |
    while read -r folder state; do
      if [[ $state == *Ready* ]]; then
        echo "Array $folder: status $state in the management software, so it is monitored."
      else
        echo "Array $folder: status $state in the management software, so it is not monitored" \
          "and was skipped (its scratch copy was removed)."
      fi
    done
  summary=$(sed -n 's/.*収集結果:監視対象の装置\([0-9]*\)台のうち\([0-9]*\)台.*/\2 of \1/p' \
    <<<"$log" | tail -n 1)
  echo "Collected: ${summary:-none} monitored arrays."
  missed=$(sed -n 's/.*ログを収集できなかった装置:\(.*\)$/\1/p' <<<"$log" | tail -n 1)
  [ -z "$missed" ] || echo "Not collected: $missed (the ERROR lines of the log say why)."
  echo "Published in release: $(ls demo/program/release/*.zip 2>/dev/null | wc -l) zip file(s)," \
    "each announced by its .end file."
  echo "Pinned on first use: $(grep -c . demo/program/known_hosts_for_k.txt) controller host" \
    "key(s), in known_hosts_for_k.txt; a controller with another key gets no password."
  if $windows; then
    echo "Package run: $(ls build-windows/zivo_watch-*-win64.zip), SHA-256" \
      "$(cut -c1-64 build-windows/zivo_watch-*-win64.zip.sha256)."
    echo "Event log: $(sed -n 's/.*ReportEventW ([^,]*,\(0x[0-9a-f]*\),0x[0-9a-f]*,\(0x[0-9a-f]*\),.*/type \1, id \2/p' \
      demo/wine-trace.txt | head -n 1) in Wine's trace of ReportEventW (type 0x0004 Information," \
      "0x0002 Warning, 0x0001 Error; id 0x3e8 = 1000), the entry shown above."
  elif [ -S /dev/log ]; then
    echo "Event log: the entry shown above went to syslog (ident zivo_watch), as it goes to the" \
      "Application log on Windows."
  else
    echo "Event log: this machine has no syslog socket (/dev/log), so the entry shown above went" \
      "nowhere but the execution log's copy of it; on Windows it goes to the Application log."
  fi
}

echo "== zivo_watch -V"
run_program -V
echo
echo "== zivo_watch (one collection pass)"
status=0
run_program || status=$?
echo "exit status: $status"
echo
echo "== what the pass discovered"
show_log | grep -E '動作設定値|SVP/MPCのIPアドレス取得に成功|TCPポート番号:|raidinf.exeの検索成功|の装置確認完了|確認フォルダ|CTL[12] IP=|取得したシリアル番号' |
  cut -c 21-
echo
echo "== the INFO lines of the pass"
show_log | grep ' INFO :' | cut -c 21-
echo
echo "== rawdata and release"
ls -l demo/program/rawdata demo/program/release
echo
first_zip=$(ls demo/program/rawdata/*.zip | head -n 1)
echo "== what $(basename "$first_zip") holds"
7za l "$first_zip" | sed -n '/^---/,$p'
echo
echo "== its configinfo file"
7za e -so "$first_zip" '*_configinfo.txt' 2>/dev/null | tr -d '\r'
echo
echo "== the controllers' host keys, pinned on first use (known_hosts_for_k.txt)"
tr -d '\r' <demo/program/known_hosts_for_k.txt
echo
if ! $windows; then
  echo "== machine-wide environment (SETX /M)"
  cat demo/machine.env
  echo
fi
# The log keeps the entry it wrote to the event log: which one at INFO, its text at TRACE.
echo "== the pass's event entry, as the execution log keeps it"
show_log | sed -n 's/.* INFO : \[openv check \] \(イベントログに書き込.*\)$/\1/p'
show_log | sed -n 's/.* TRACE: \[openv check \] イベントログの本文([^)]*):/    /p'
echo
echo "== in plain words"
in_plain_words
echo

# A second pass after one answer of the first array's controllers changed: its zip's change report.
echo "== a second pass, after the first array's controllers changed one answer (raidcom get port)"
sed -i 's/^CL2-A  FIBRE TAR   AUT  D9 /CL2-A  FIBRE TAR   AUT  DA /' demo/controllers/410001/port.txt
first_pass_lines=$(show_log | wc -l)
sleep 1 # a collection's name holds its second
status=0
run_program || status=$?
echo "exit status: $status"
show_log | tail -n +$((first_pass_lines + 1)) | grep -E ' INFO : \[openv check \] (構成の変更|イベントログ)' |
  cut -c 21-
second_zip=$(ls demo/program/release/*412341*.zip | tail -n 1)
echo
echo "== configinfo_changes.txt in $(basename "$second_zip")"
7za e -so "$second_zip" configinfo_changes.txt 2>/dev/null | iconv -f CP932 -t UTF-8 | tr -d '\r'
echo
echo "The whole log, in code page 932: demo/program/ZIVO_WATCH_EXEC_for_k.log"
echo "(shown as UTF-8 with: iconv -f CP932 -t UTF-8 demo/program/ZIVO_WATCH_EXEC_for_k.log)"
