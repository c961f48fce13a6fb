#!/usr/bin/env bash
# Lays out a simulated maintenance PC in a folder:
#
#   ROOT/svp/                 the management software's installation (SVP_HOME; --svp-folder)
#     wk/supervisor/...       env.properties and mappsetportset.properties
#     wk/<array>/svp_send/    status.properties and cnf/GumIPaddress.properties, per array
#     wk/<array>/DKC200/mp/pc/  Dump_MoreRapid.bat, the stand-in of sim/dump_batch.sh
#   ROOT/drive_c/             drive C: (WINCMD_DRIVE_C), with Program Files (x86)\raidinf\raidinf.exe,
#                             the raidinf stand-in (sim/raidinf)
#   ROOT/raidinf_store/       the stand-in's report store, per management server
#   ROOT/drive_d/             drive D: (WINCMD_DRIVE_D)
#   ROOT/program/             zivo_watch, wincmd, the ini files and RM_command.txt
#   ROOT/controllers/41000i/  what the controllers of array i answer to raidcom get commands
#   ROOT/controllers.txt      one line per controller: address, serial, answer folder
#   ROOT/site.env             NAME=VALUE lines of the environment the program runs in
#
# Array i (from 1) is folder 41000i with serial 41234i; its controllers are 127.N.i.1 (CTL1) and
# 127.N.i.2 (CTL2), N being --network (0 unless given), so that sites can run side by side.
# sim/controllers.sh starts and stops them. The tests change files of a built site to make the
# faults they need.
#
# With --windows WINDOWS_BUILD_DIR --wine-prefix PREFIX the site is laid out for the Windows
# program under Wine: drive D: of the prefix is ROOT (SVP_HOME is D:\svp), raidinf.exe is the
# Windows build of the stand-in in the prefix's own C:\Program Files (x86)\raidinf, each array
# has a real Dump_MoreRapid.bat, and the program folder holds zivo_watch.exe, 7za.exe and the
# stand-ins of the tools that Wine lacks (where, SETX, diskpart) instead of wincmd.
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
  --network N           second octet of the controllers' loopback addresses (default 0)
  --life N              log_life_time in watch_for_k.ini (default 3)
  --dump on|off         dump_collection in watch_for_k.ini (default off)
  --changes on|off      config_changes in watch_for_k.ini (default: no line, so off)
  --dump-batch MODE     each array's Dump_MoreRapid.bat: ok, fail, none (writes nothing), later
                        (a helper writes the dump 5 s after the batch file ended), writer (a
                        helper writes to the batch file's output for ever) or missing (default ok)
  --svp-folder NAME     the folder of the management software in ROOT (default svp)
  --windows DIR         lay the site out for the Windows build in DIR, under Wine
  --wine-prefix PREFIX  the Wine prefix that runs it (with --windows)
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
network=0
life=3
dump=off
changes=""
dump_batch=ok
svp_folder=svp
windows=""
wine_prefix=""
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
    --network) network=$2; shift 2 ;;
    --life) life=$2; shift 2 ;;
    --dump) dump=$2; shift 2 ;;
    --changes) changes=$2; shift 2 ;;
    --dump-batch) dump_batch=$2; shift 2 ;;
    --svp-folder) svp_folder=$2; shift 2 ;;
    --windows) windows=$(cd "$2" && pwd); shift 2 ;;
    --wine-prefix) wine_prefix=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$root" ] && [ -n "$program" ] || usage
[ -z "$windows" ] || [ -n "$wine_prefix" ] || usage
root=$(mkdir -p "$root" && cd "$root" && pwd)
sim=$(cd "$(dirname "$0")" && pwd)

# What the controllers of array $2 answer besides the built-in system summary, pool table and
# volume details (see sim/controller/raidcom.h).
write_answers() {
  mkdir -p "$1"
  cat >"$1/port.txt" <<PORTS
PORT   TYPE  ATTR  SPD  LPID  FAB  CONN  SSW  SL  Serial#  WWN               PHY_PORT
CL1-A  FIBRE TAR   AUT  EF    N    FCAL  N    0   41234$2   50060e8012345600  -
CL2-A  FIBRE TAR   AUT  D9    N    FCAL  N    0   41234$2   50060e8012345610  -
PORTS
  for port in CL1-A CL2-A; do
    cat >"$1/host_grp_-port_$port.txt" <<GROUPS
PORT   GID  GROUP_NAME        Serial#  HMD        HMO_BITs
$port   0  $port-G00          41234$2   LINUX/IRIX
$port   1  backup-$2           41234$2   WIN        2 13
GROUPS
  done
  cat >"$1/parity_grp.txt" <<GROUPS
T GROUP   Num_LDEV  U(%)  AV_CAP(GB)  R_LVL  R_TYPE  SL  CL  DRIVE_TYPE
R 1-1            4    62      1758    RAID5  3D+1P   0   0  DKR5E-J600SS
R 1-2            2    10      1758    RAID6  6D+2P   0   0  DKR5E-J600SS
GROUPS
}

# The stand-in of an array's Dump_MoreRapid.bat (sim/dump_batch.sh, or the real batch file of
# sim/windows with the dump it copies) and its mode.
install_dump_batch() {
  if [ -n "$windows" ]; then
    sed 's/$/\r/' "$sim/windows/Dump_MoreRapid.bat" >"$1/Dump_MoreRapid.bat"
    make_tgz "$1/hdcp.tgz" dump.txt "controller dump"
    cp "$windows/sim-windows/later.exe" "$windows/sim-windows/writer.exe" "$1/"
    printf '%s\r\n' "$dump_batch" >"$1/dump_mode"
  else
    cp "$sim/dump_batch.sh" "$1/Dump_MoreRapid.bat"
    printf '%s\n' "$dump_batch" >"$1/dump_mode"
  fi
}

# make_tgz FILE NAME TEXT: a gzip-compressed tar holding one file NAME with the line TEXT.
make_tgz() {
  local content
  content=$(mktemp -d)
  printf '%s\n' "$3" >"$content/$2"
  tar -czf "$1" -C "$content" "$2"
  rm -rf "$content"
}

rm -f "$root/controllers.txt"
svp=$root/$svp_folder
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
  if [ "$dump_batch" != missing ]; then
    install_dump_batch "$array/DKC200/mp/pc"
  fi
  printf 'com.storage.sanproject.process.name=array\ncom.storage.sanproject.process.status=%s\n' \
    "$status" >"$array/svp_send/status.properties"
  printf '# controller addresses\ncom.storage.sanproject.addr.gum1=127.%d.%d.1\ncom.storage.sanproject.addr.gum2=127.%d.%d.2\n' \
    "$network" "$i" "$network" "$i" >"$array/svp_send/cnf/GumIPaddress.properties"
  write_answers "$root/controllers/41000$i" "$i"
  for ctl in 1 2; do
    printf '127.%d.%d.%d 41234%d %s\n' "$network" "$i" "$ctl" "$i" "$root/controllers/41000$i" \
      >>"$root/controllers.txt"
  done
done

install_tool() {
  mkdir -p "$1"
  if [ -n "$windows" ]; then
    cp "$windows/zivo_raidinf_sim.exe" "$1/raidinf.exe"
  else
    cp "$program/zivo_raidinf_sim" "$1/raidinf.exe"
  fi
}
mkdir -p "$root/drive_c" "$root/drive_d" "$root/raidinf_store"
make_tgz "$root/raidinf_store/report.tgz" configuration.txt "configuration report"
drive_c=$root/drive_c
if [ -n "$windows" ]; then
  drive_c=$wine_prefix/drive_c
  rm -rf "$drive_c/Program Files (x86)/raidinf"
  ln -sfn "$root" "$wine_prefix/dosdevices/d:"
fi
if [ "$with_tool" -eq 1 ]; then
  install_tool "$drive_c/Program Files (x86)/raidinf"
fi
if [ -n "$extra_tool_drive" ]; then
  drive=$(printf '%s' "$extra_tool_drive" | tr 'A-Z' 'a-z')
  install_tool "$root/drive_$drive/tools/raidinf"
fi

mkdir -p "$root/program"
if [ -n "$windows" ]; then
  # The program folder as an operator installs it: the package unzipped, then the stand-ins for
  # the tools that Wine lacks.
  package=$(ls "$windows"/zivo_watch-*-win64.zip | head -n 1)
  7za x -y -o"$root/unpacked" "$package" >/dev/null
  cp -r "$root/unpacked"/zivo_watch-*-win64/. "$root/program/"
  rm -rf "$root/unpacked"
  cp "$root/program/templates"/* "$root/program/" # the settings, copied once at installation
  cp "$windows"/sim-windows/*.exe "$root/program/"
else
  cp "$program/zivo_watch" "$program/wincmd" "$root/program/"
fi
printf 'level=%s' "$level" >"$root/program/log_config_for_k.ini"
cat >"$root/program/watch_for_k.ini" <<WATCH
# zivo_watch: what a collection pass does
start_collection=$collection
dump_collection=$dump${changes:+
config_changes=$changes}
log_life_time=$life
# SSH account on the controllers (empty: the built-in maintenance account)
user=
password=
WATCH
printf '# Storage LOG Collect search file\ninfo_raidinf_exe=C:\\Program Files (x86)\\raidinf\n' \
  >"$root/program/search_file_for_k.ini"
cat >"$root/program/RM_command.txt" <<'COMMANDS'
# raidcom commands run on every array; each output goes into the array's configinfo file
raidcom get system
raidcom get port
raidcom get pool -key basic -pcap
raidcom get host_grp -port CL1-A
raidcom get host_grp -port CL2-A

raidcom get parity_grp
COMMANDS

if [ -n "$windows" ]; then
  # The drive variables only tell the diskpart stand-in which volumes to list.
  cat >"$root/site.env" <<ENV
WINEPREFIX=$wine_prefix
SVP_HOME=D:\\$svp_folder
WINCMD_DRIVE_C=C:\\
WINCMD_DRIVE_D=D:\\
RAIDINF_SIM_STORE=D:\\raidinf_store
ENV
else
  cat >"$root/site.env" <<ENV
SVP_HOME=$svp
WINCMD_DRIVE_C=$root/drive_c
WINCMD_DRIVE_D=$root/drive_d
WINCMD_MACHINE_ENV=$root/machine.env
RAIDINF_SIM_STORE=$root/raidinf_store
ENV
fi
