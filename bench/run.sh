#!/usr/bin/env bash
# The body of ./bench.sh (see there).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../scripts/common.sh
. "$root/scripts/common.sh"

rounds=5
use_sshd=false
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --sshd) use_sshd=true; shift ;;
    *) echo "usage: ./bench.sh [--rounds N] [--sshd]" >&2; exit 2 ;;
  esac
done

build=$root/build
packages=(openssh-client)
$use_sshd && packages+=(openssh-server)
install_packages "${LINUX_PACKAGES[@]}" "${packages[@]}"
[ -x "$build/zivo_bench_client" ] || build_linux >/dev/null

work=$(mktemp -d /tmp/zivo_bench.XXXXXX)
server_pids=()
cleanup() {
  [ ${#server_pids[@]} -gt 0 ] && kill "${server_pids[@]}" 2>/dev/null
  [ -f "$work/site/controllers.pids" ] && bash "$root/sim/controllers.sh" stop "$work/site"
  $use_sshd && bash "$root/bench/sshd.sh" stop "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

now_ns() { date +%s%N; }
seconds_since() { echo "scale=3; ($(now_ns) - $1) / 1000000000" | bc; }

# The answers: 500 small ones and one of 200 MiB, as files named after the words of the command.
answers=$work/answers
mkdir -p "$answers"
for i in $(seq -w 0 499); do
  for row in $(seq 8); do
    echo "CL$row-A  $i  FIBRE  TAR  AUT  E8  N  FCAL  N  0  50060e8012345678  -"
  done >"$answers/item$i.txt"
done
python3 -c "
import sys
line = b'LDEV : 12288  VOL_TYPE : OPEN-V-CVS-CM  VOL_Capacity(BLK) : 2147483648  STS : NML\n'
with open(sys.argv[1], 'wb') as f:
    f.write(line * (200 * 1024 * 1024 // len(line)))" "$answers/blob.txt"

user=maintenance
password=ctrl-upkeepstaff
if $use_sshd; then
  address=127.0.202.1
  user=zivobench
  bash "$root/bench/sshd.sh" start "$work" "$address" "$user" "$password" "$answers"
else
  address=127.0.200.1
  "$build/zivo_controller_sim" --address "$address" --data "$answers" >"$work/sim.out" 2>&1 &
  server_pids+=($!)
  for _ in $(seq 100); do grep -qs listening "$work/sim.out" && break; sleep 0.05; done
fi

# The OpenSSH client, logging in with the password through SSH_ASKPASS.
printf '#!/bin/sh\necho %s\n' "$password" >"$work/askpass"
chmod +x "$work/askpass"
ssh_client() {
  SSH_ASKPASS=$work/askpass SSH_ASKPASS_REQUIRE=force DISPLAY=none \
    ssh -p 20522 -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR \
    -o PubkeyAuthentication=no -o PreferredAuthentications=password \
    -o ControlPath="$work/control-%h" "$@" </dev/null
}
# One ControlMaster connection to a host, each command over it, the connection ended.
peer_commands() {
  local host=$1 list=$2 out=$3 account=${4:-$user}
  ssh_client -o ControlMaster=yes -o ControlPersist=yes -fN "$account@$host"
  while read -r command; do
    ssh_client -o ControlMaster=no "$account@$host" "$command" >>"$out"
  done <"$list"
  ssh_client -O exit "$account@$host" 2>/dev/null
}

# The program's path: zivo_bench_client in a folder of its own with the list.
ours_commands() {
  local host=$1 list=$2 folder
  folder=$(mktemp -d "$work/ours.XXXXXX")
  cp "$list" "$folder/RM_command.txt"
  (cd "$folder" && "$build/zivo_bench_client" "$host" "$user" "$password") >"$folder/client.out" ||
    {
      echo "the program's command list failed:" >&2
      cat "$folder/client.out" >&2
      iconv -f CP932 -t UTF-8 "$folder"/*.log 2>/dev/null | grep -E 'WARN|ERROR' | tail -n 20 >&2
      exit 1
    }
  grep vmhwm_kb "$folder/client.out" | awk '{print $2}' >"$work/last_vmhwm_kb"
  rm -rf "$folder"
}

for i in $(seq -w 0 499); do echo "raidcom get item$i"; done >"$work/list_a"
echo "raidcom get blob" >"$work/list_b"

declare -A times
record() { times[$1]="${times[$1]:-} $2"; }
peak_b=0

for round in $(seq "$rounds"); do
  echo "round $round of $rounds"
  start=$(now_ns); ours_commands "$address" "$work/list_a"; record ours_a "$(seconds_since "$start")"
  start=$(now_ns); peer_commands "$address" "$work/list_a" /dev/null; record peer_a "$(seconds_since "$start")"
  start=$(now_ns); ours_commands "$address" "$work/list_b"; record ours_b "$(seconds_since "$start")"
  peak_b=$(( $(cat "$work/last_vmhwm_kb") > peak_b ? $(cat "$work/last_vmhwm_kb") : peak_b ))
  start=$(now_ns); ssh_client "$user@$address" "raidcom get blob" >/dev/null; record peer_b "$(seconds_since "$start")"
done

# d: a whole pass of the program over a simulated site of 8 arrays with 100 commands each.
bash "$root/sim/build_site.sh" --root "$work/site" --program "$build" --arrays 8 --network 201 \
  >/dev/null
for i in $(seq -w 0 99); do echo "raidcom get item0$i"; done >"$work/site/program/RM_command.txt"
for folder in "$work"/site/controllers/*/; do
  cp "$answers"/item0??.txt "$folder"
done
bash "$root/sim/controllers.sh" start "$work/site" "$build"
peak_d=0
for round in $(seq "$rounds"); do
  echo "round $round of $rounds (whole pass)"
  start=$(now_ns)
  (cd "$work/site/program" && set -a && . ../site.env && exec ./zivo_watch) &
  pid=$!
  hwm=0
  while kill -0 "$pid" 2>/dev/null; do
    kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$kb" ] && [ "$kb" -gt "$hwm" ] && hwm=$kb
    sleep 0.02
  done
  wait "$pid" || { echo "the whole pass ended with exit code $?" >&2; exit 1; }
  record ours_d "$(seconds_since "$start")"
  [ "$hwm" -gt "$peak_d" ] && peak_d=$hwm
  start=$(now_ns)
  while read -r host _ _; do
    case $host in
      *.1) peer_commands "$host" "$work/site/program/RM_command.txt" /dev/null maintenance ;;
    esac
  done <"$work/site/controllers.txt"
  record peer_d "$(seconds_since "$start")"
done

stats() { tr ' ' '\n' <<<"${times[$1]}" | grep . | sort -n | awk '{v[NR]=$1} END {
  m = NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2; printf "%.3f %.3f", m, v[1]}'; }
ratio() { echo "scale=3; $(stats "$1" | cut -d' ' -f1) / $(stats "$2" | cut -d' ' -f1)" | bc; }

echo
echo "zivo_watch against the OpenSSH client, $rounds rounds, server: $($use_sshd && echo OpenSSH sshd || echo controller simulator)"
printf '%-44s %12s %12s %12s %12s\n' case "ours median" "ours min" "peer median" "peer min"
for case in "a 500 commands over one session" "b one 200 MiB output" "d whole pass, 8 arrays x 100"; do
  key=${case%% *}
  read -r om on <<<"$(stats "ours_$key")"
  read -r pm pn <<<"$(stats "peer_$key")"
  printf '%-44s %11ss %11ss %11ss %11ss\n' "$case" "$om" "$on" "$pm" "$pn"
done
echo "peak resident memory: b $((peak_b / 1024)) MiB, d $((peak_d / 1024)) MiB"
echo
echo "RATIO a_command_list $(ratio ours_a peer_a)"
echo "RATIO b_large_output $(ratio ours_b peer_b)"
echo "RSS_MB b_large_output $((peak_b / 1024))"
echo "RSS_MB d_whole_pass $((peak_d / 1024))"

# The change report's comparison: what it holds at most (counted by an allocator of its own) and
# its time, for the largest texts it compares and the searches its bounds stop.
echo
echo "the change report's comparison (tests/changes/line_diff_memory.cc):"
"$build/tests/line_diff_memory_tests" | grep -E '^(the bound|[0-9].* lines:)'
