#!/usr/bin/env bash
# One collection pass of zivo_watch on a simulated maintenance PC in demo/, and what it left.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${LINUX_PACKAGES[@]}"
build_linux >/dev/null

# The simulated maintenance PC: the management software watching three arrays, the second of them
# not monitored, raidinf on drive C:, and the program folder with its ini files.
rm -rf demo
bash sim/build_site.sh --root demo --program build --arrays 3 --status Ready,Stopped,Ready
set -a
source demo/site.env
set +a
# The controllers of the arrays, on loopback addresses, for as long as the demo runs.
trap 'bash sim/controllers.sh stop demo' EXIT
bash sim/controllers.sh start demo build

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
show_log | grep -E '動作設定値|SVP/MPCのIPアドレス取得に成功|TCPポート番号:|raidinf.exeの検索成功|CMD：where /r "|の装置確認完了|フォルダを削除$|CTL[12] IP=|取得したシリアル番号' |
  cut -c 21-
echo
echo "== program folder"
ls -l demo/program
echo
echo "== machine-wide environment (SETX /M)"
cat demo/machine.env
echo
echo "== ZIVO_WATCH_EXEC_for_k.log"
show_log
