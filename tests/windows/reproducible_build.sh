#!/usr/bin/env bash
# Builds the Windows package once more, from a copy of this tree in another folder and at a later
# time, and compares its program and zip with those of build-windows/: a build of one commit has
# the same bytes wherever and whenever it is made.
#   reproducible_build.sh               the copy uses the machine's library cache
#   reproducible_build.sh --own-cache   the copy builds libcrypto and libssh2 anew in an empty
#                                       cache of its own (about 8 minutes on two cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/zivo_reproducible_XXXXXX)
trap 'rm -rf "$work"' EXIT
# The time build-windows/ was stamped with (its build records it), else the commit's.
recorded=$root/build-windows/source_date_epoch.txt
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(cat "$recorded" 2>/dev/null ||
  git -C "$root" log -1 --format=%ct)}
[ "${1:-}" = --own-cache ] && export ZIVO_CACHE=$work/cache

# The tree as it stands, its build folders left out.
mkdir "$work/copy"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  tar --null -T - -cf -) | tar -xf - -C "$work/copy"
"$work/copy/build-windows.sh" >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log"
  echo "reproducible build: the copy did not build"
  exit 1
}

failed=0
for file in zivo_watch.exe "$(cd "$root/build-windows" && ls zivo_watch-*-win64.zip)"; do
  ours=$(sha256sum <"$root/build-windows/$file" | cut -c1-64)
  again=$(sha256sum <"$work/copy/build-windows/$file" | cut -c1-64)
  echo "$file: $ours (build-windows), $again (the copy)"
  [ "$ours" = "$again" ] || failed=1
done
[ "$failed" -eq 0 ] && echo "reproducible build: identical" || echo "reproducible build: DIFFERENT"
exit "$failed"
