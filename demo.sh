#!/usr/bin/env bash
# One collection pass of zivo_watch on a simulated maintenance PC in demo/, and what it left.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${LINUX_PACKAGES[@]}"
build_linux >/dev/null

# The program folder, laid out as an operator installs it: the program and the command
# interpreter stand-in copied in (not linked: the program's own path names its folder), and the
# ini files beside them.
rm -rf demo
mkdir -p demo/program
cp build/zivo_watch build/wincmd demo/program/
printf 'level=debug' > demo/program/log_config_for_k.ini
export WINCMD_MACHINE_ENV="$PWD/demo/machine.env"

echo "== zivo_watch -V"
(cd demo/program && ./zivo_watch -V)
echo
echo "== zivo_watch (one collection pass)"
status=0
(cd demo/program && ./zivo_watch) || status=$?
echo "exit status: $status"
echo
echo "== program folder"
ls -l demo/program
echo
echo "== machine-wide environment (SETX /M)"
cat demo/machine.env
echo
echo "== ZIVO_WATCH_EXEC_for_k.log (code page 932, shown as UTF-8)"
iconv -f CP932 -t UTF-8 demo/program/ZIVO_WATCH_EXEC_for_k.log | tr -d '\r'
