#!/usr/bin/env bash
# Lays out a simulated maintenance PC in a folder:
#
#   ROOT/svp/                 the management software's installation (SVP_HOME)
#     wk/supervisor/...       env.properties and mappsetportset.properties
#     wk/<array>/svp_send/    status.properties and cnf/GumIPaddress.properties, per array
#     wk/<array>/DKC200/mp/pc/
#   ROOT/drive_c/             drive C: (WINCMD_DRIVE_C), with Program Files (x86)\raidinf\raidinf.exe
#   ROOT/drive_d/             drive D: (WINCMD_DRIVE_D)
#   ROOT/program/             zivo_watch, wincmd and the ini files, as an operator installs them
#   ROOT/site.env             NAME=VALUE lines of the environment the program runs in
#
# Array i (from 1) is folder 41000i; its controllers are 127.0.i.1 (CTL1) and 127.0.i.2 (CTL2).
# The tests change files of a built site to make the faults they need.
set -euo pipefail

usage() {
  cat >&2 <<'USAGE'
usage: build_site.sh --root DIR --program BUILD_DIR [options]
  --arrays N            number of array folders (default 2)
  --status LIST         comma-separated status per array (default Ready for all)
  --tool-on-drive X     also put raidinf.exe on drive X (C is always there)
  --no-tool             no raidinf.exe at all
  --level LEVEL         log level for log_config_for_k.ini (default debug)
  --collection on|off   start_collection in watch_for_k.ini (default on)
USAGE
  exit 2
}

root=""
program=""
arrays=2
statuses=""
extra_tool_drive=""
with_tool=1
level=debug
collection=on
while [ $# -gt 0 ]; do
  case $1 in
    --root) root=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --arrays) arrays=$2; shift 2 ;;
    --status) statuses=$2; shift 2 ;;
    --tool-on-drive) extra_tool_drive=$2; shift 2 ;;
    --no-tool) with_tool=0; shift ;;
    --level) level=$2; shift 2 ;;
    --collection) collection=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$root" ] && [ -n "$program" ] || usage
root=$(mkdir -p "$root" && cd "$root" && pwd)
sim=$(cd "$(dirname "$0")" && pwd)

svp=$root/svp
wk=$svp/wk
mkdir -p "$wk/supervisor/dkcman/cnf" "$wk/supervisor/mappiniset/mpprt/cnf"
printf 'com.storage.sanproject.registry.name=svp\ncom.storage.sanproject.registry.host=127.0.0.1\n' \
  >"$wk/supervisor/dkcman/cnf/env.properties"
printf 'port.setting.RMIClassLoaderHttps.localport=51099\n' \
  >"$wk/supervisor/mappiniset/mpprt/cnf/mappsetportset.properties"

IFS=, read -r -a status_list <<<"$statuses"
for i in $(seq 1 "$arrays"); do
  array=$wk/41000$i
  status=${status_list[$((i - 1))]:-Ready}
  mkdir -p "$array/svp_send/cnf" "$array/DKC200/mp/pc"
  printf 'com.storage.sanproject.process.name=array\ncom.storage.sanproject.process.status=%s\n' \
    "$status" >"$array/svp_send/status.properties"
  printf '# controller addresses\ncom.storage.sanproject.addr.gum1=127.0.%d.1\ncom.storage.sanproject.addr.gum2=127.0.%d.2\n' \
    "$i" "$i" >"$array/svp_send/cnf/GumIPaddress.properties"
done

install_tool() {
  mkdir -p "$1"
  cp "$sim/raidinf.sh" "$1/raidinf.exe"
  chmod +x "$1/raidinf.exe"
}
mkdir -p "$root/drive_c" "$root/drive_d"
if [ "$with_tool" -eq 1 ]; then
  install_tool "$root/drive_c/Program Files (x86)/raidinf"
fi
if [ -n "$extra_tool_drive" ]; then
  drive=$(printf '%s' "$extra_tool_drive" | tr 'A-Z' 'a-z')
  install_tool "$root/drive_$drive/tools/raidinf"
fi

mkdir -p "$root/program"
cp "$program/zivo_watch" "$program/wincmd" "$root/program/"
printf 'level=%s' "$level" >"$root/program/log_config_for_k.ini"
cat >"$root/program/watch_for_k.ini" <<WATCH
# zivo_watch: what a collection pass does
start_collection=$collection
dump_collection=off
log_life_time=3
# SSH account on the controllers (empty: the built-in maintenance account)
user=
password=
WATCH
printf '# Storage LOG Collect search file\ninfo_raidinf_exe=C:\\Program Files (x86)\\raidinf\n' \
  >"$root/program/search_file_for_k.ini"

cat >"$root/site.env" <<ENV
SVP_HOME=$svp
WINCMD_DRIVE_C=$root/drive_c
WINCMD_DRIVE_D=$root/drive_d
WINCMD_MACHINE_ENV=$root/machine.env
ENV
