#!/usr/bin/env bash
# The Windows program as built: no path of the build machine among its strings (ASCII or
# UTF-16), the PE flags that make its addresses random and its data not executable, and the
# package's SHA-256 file true to the zip.
#   package_check.sh WINDOWS_BUILD_DIR SOURCE_ROOT
set -u
windows_build=$(realpath "$1")
source_root=$(realpath "$2")
source "$(dirname "$0")/wine_env.sh"
exe=$windows_build/zivo_watch.exe

# Every string of the exe, of at least 6 characters, in either encoding.
exe_strings() { strings -a -n 6 "$exe" && strings -a -n 6 -e l "$exe"; }

echo "== no build path in zivo_watch.exe"
# The cache, temporary folders, the source and build trees, and the runtime's build folders.
for path in /var/cache /tmp/ "$source_root" "$windows_build" /build/ /usr/ /root/ /home/ \
  .work. .new.; do
  found=$(exe_strings | grep -F -- "$path" | head -n 3)
  check "no string holds $path (found: ${found:-none})" [ -z "$found" ]
done

echo "== the PE flags of zivo_watch.exe"
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  check "$flag is set" grep -qw "$flag" <<<"$headers"
done

echo "== the package's SHA-256 file"
zip=$(ls "$windows_build"/zivo_watch-*-win64.zip)
check "$(basename "$zip").sha256 names the zip and its hash" \
  bash -c 'cd "$(dirname "$1")" && sha256sum --quiet -c "$(basename "$1").sha256"' _ "$zip"

echo "package check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
