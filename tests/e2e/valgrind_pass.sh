#!/usr/bin/env bash
# One whole pass of the Linux program under valgrind's memcheck on a simulated site of two
# arrays: no memory error and no definite leak, or the test fails.
#   valgrind_pass.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
root=$(mktemp -d /tmp/zivo_valgrind.XXXXXX)
trap 'bash "$source_dir/sim/controllers.sh" stop "$root"; rm -rf "$root"' EXIT
bash "$source_dir/sim/build_site.sh" --root "$root" --program "$build" --arrays 2 --network 93 \
  >/dev/null
bash "$source_dir/sim/controllers.sh" start "$root" "$build"
cd "$root/program"
set -a
# shellcheck disable=SC1091
. ../site.env
set +a
status=0
valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
  --log-file="$root/valgrind.log" ./zivo_watch || status=$?
cat "$root/valgrind.log"
if [ "$status" -ne 0 ]; then
  echo "the pass under valgrind ended with $status" >&2
  exit 1
fi
grep -q "処理終了(rc:0)" <(iconv -f CP932 -t UTF-8 ZIVO_WATCH_EXEC_for_k.log) ||
  { echo "the pass did not end with rc 0" >&2; exit 1; }
ls release/*.end >/dev/null
echo "valgrind: a whole pass without memory errors or definite leaks"
