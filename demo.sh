#!/usr/bin/env bash
# One collection pass of zivo_watch on a simulated maintenance PC in demo/, and what it left.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

step "install the packages the build needs" install_packages "${LINUX_PACKAGES[@]}"
# Only what the demo runs: the program, the command interpreter's stand-in and the simulators.
step "build the program, wincmd and the simulators (build/)" \
  env BUILD_TARGETS="zivo_watch wincmd zivo_controller_sim zivo_raidinf_sim" bash -c \
  "source scripts/common.sh && build_linux"

# The simulated maintenance PC: the management software watching three arrays, the second of them
# not monitored, raidinf on drive C:, and the program folder with its ini files, dumps included.
rm -rf demo
step "lay out the simulated maintenance PC (demo/)" \
  bash sim/build_site.sh --root demo --program build --arrays 3 --status Ready,Stopped,Ready --dump on
set -a
source demo/site.env
set +a
# The controllers of the arrays, on loopback addresses, for as long as the demo runs.
trap 'bash sim/controllers.sh stop demo' EXIT
step "start the arrays' simulated controllers" bash sim/controllers.sh start demo build

# The log is code page 932 with CR LF; shown here as UTF-8.
show_log() {
  iconv -f CP932 -t UTF-8 demo/program/ZIVO_WATCH_EXEC_for_k.log | tr -d '\r'
}

echo "== zivo_watch -V"
(cd demo/program && ./zivo_watch -V)
echo
echo "== zivo_watch (one collection pass)"
status=0
(cd demo/program && ./zivo_watch) || status=$?
echo "exit status: $status"
echo
echo "== what the pass discovered"
show_log | grep -E '動作設定値|SVP/MPCのIPアドレス取得に成功|TCPポート番号:|raidinf.exeの検索成功|の装置確認完了|フォルダを削除$|CTL[12] IP=|取得したシリアル番号' |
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
cat demo/program/known_hosts_for_k.txt
echo
echo "== machine-wide environment (SETX /M)"
cat demo/machine.env
echo
echo "The whole log, in code page 932: demo/program/ZIVO_WATCH_EXEC_for_k.log"
echo "(shown as UTF-8 with: iconv -f CP932 -t UTF-8 demo/program/ZIVO_WATCH_EXEC_for_k.log)"
