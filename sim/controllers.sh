#!/usr/bin/env bash
# Starts or stops the simulated controllers of a site that build_site.sh laid out.
#   controllers.sh start ROOT BUILD_DIR   one zivo_controller_sim per line of ROOT/controllers.txt
#     (ADDRESS SERIAL ANSWERS [OPTIONS...]: further options of that controller, as a test adds them)
#   controllers.sh stop ROOT
set -euo pipefail
action=$1
root=$2
pids=$root/controllers.pids

case $action in
  start)
    simulator=$3/zivo_controller_sim
    : >"$pids"
    while read -r address serial answers options; do
      # shellcheck disable=SC2086 # the options are words
      "$simulator" --address "$address" --serial "$serial" --data "$answers" ${options:-} \
        >"$root/controller-$address.out" 2>&1 &
      echo $! >>"$pids"
    done <"$root/controllers.txt"
    while read -r address _; do
      out=$root/controller-$address.out
      for _ in $(seq 100); do
        grep -qs listening "$out" && break
        sleep 0.05
      done
      grep -qs listening "$out" || { cat "$out" >&2; exit 1; }
    done <"$root/controllers.txt"
    ;;
  stop)
    [ -f "$pids" ] && xargs -r kill <"$pids" 2>/dev/null || true
    rm -f "$pids"
    ;;
  *)
    echo "usage: controllers.sh start ROOT BUILD_DIR | stop ROOT" >&2
    exit 2
    ;;
esac
