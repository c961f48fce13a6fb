#!/usr/bin/env bash
# Runs every fuzz target for a while on its seed corpus (fuzz/corpus/TARGET, copied so that the
# repository's stays as it is): a crash, a hang, a leak or a sanitizer report fails the run. The
# targets of libssh2 (libssh2_*) run for LIBSSH2_SECONDS, the readers of outside input for SECONDS.
#   fuzz/run.sh BUILD_DIR SECONDS LIBSSH2_SECONDS
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
libssh2_seconds=${3:-$2}
work=$(mktemp -d /tmp/zivo_fuzz_run.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The targets make their scratch folders here, and they go with it.
export TMPDIR=$work

run_target() {
  local target=$1 time=$seconds limits=()
  # libssh2's targets run as the program runs a session, within its memory budget: an allocation
  # past it is a fault.
  [[ $target != libssh2_* ]] || time=$libssh2_seconds limits=(-malloc_limit_mb=64)
  mkdir -p "$work/$target"
  cp "$source_dir/fuzz/corpus/$target"/* "$work/$target/"
  if "$build/fuzz_$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 "${limits[@]}" \
    -artifact_prefix="$work/$target-" "$work/$target" >"$work/$target.log" 2>&1; then
    echo "fuzz $target: $(grep -o 'Done [0-9]* runs' "$work/$target.log" | tail -1)"
  else
    echo "fuzz $target: FAILED" >&2
    tail -40 "$work/$target.log" >&2
    return 1
  fi
}
export -f run_target
export work build seconds libssh2_seconds source_dir
ls "$source_dir/fuzz/corpus" | xargs -P "$(nproc)" -I{} bash -c 'run_target {}'
