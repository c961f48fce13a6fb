#!/usr/bin/env bash
# The package's install.cmd and uninstall.cmd under Wine, run as an operator would from the
# unzipped package: what Wine can do is done (the folders, the copies, the settings kept, the
# event source in the registry); Wine's schtasks is a stub that fails, so the script must stop at
# its last step with its FAILED line. Wine's icacls is a stub that fails: the stand-in of
# sim/windows, which succeeds, is put into the package's folder, where cmd finds it first.
#   wine_install.sh WINDOWS_BUILD_DIR
set -u
windows_build=$(realpath "$1")
source "$(dirname "$0")/wine_env.sh"
use_wine_prefix "$windows_build/wine-prefix"
work=$(mktemp -d /tmp/zivo_wine_install_XXXXXX)
key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\zivo_watch'
folder='C:\zivo_install_test'
installed=$WINEPREFIX/drive_c/zivo_install_test
trap 'rm -rf "$work" "$installed"; wine reg delete "$key" /f >/dev/null 2>&1' EXIT
rm -rf "$installed"
wine reg delete "$key" /f >/dev/null 2>&1

7za x -y -o"$work" "$(ls "$windows_build"/zivo_watch-*-win64.zip)" >/dev/null
package=$(ls -d "$work"/zivo_watch-*-win64)
cp "$windows_build/sim-windows/icacls.exe" "$package/icacls.exe"
# An operator's settings file, already there: install.cmd must keep it.
mkdir -p "$installed"
printf 'start_collection=off\r\n' >"$installed/watch_for_k.ini"

echo "== install.cmd"
(cd "$package" && wine cmd /c install.cmd "$folder" 03:30 </dev/null >"$work/install.txt" 2>/dev/null)
status=$?
printed=$(tr -d '\r' <"$work/install.txt")
check "install.cmd ends with 1, since Wine's schtasks fails (got $status)" [ "$status" -eq 1 ]
check "the four steps before the task are done" [ "$(grep -c '^      done$' <<<"$printed")" -eq 4 ]
check "it stops at the task with its FAILED line" \
  grep -q '^\[5/5\] the scheduled task zivo_watch, daily at 03:30 as SYSTEM$' <<<"$printed"
check "the FAILED line says that nothing after it was done" \
  grep -q '^      FAILED (error 1): the steps after this one were not done\.$' <<<"$printed"
for name in zivo_watch.exe 7za.exe THIRD-PARTY-NOTICES.txt README-windows.txt uninstall.cmd \
  templates/watch_for_k.ini log_config_for_k.ini search_file_for_k.ini RM_command.txt \
  config_changes_ignore_for_k.txt; do
  check "$name is in the program folder" [ -f "$installed/$name" ]
done
check "the settings that were there are kept" \
  [ "$(cat "$installed/watch_for_k.ini")" = "$(printf 'start_collection=off\r')" ]
registered=$(wine reg query "$key" /v EventMessageFile 2>/dev/null | tr -d '\r')
check "the event source names the program (got: $registered)" \
  grep -qF 'C:\zivo_install_test\zivo_watch.exe' <<<"$registered"

echo "== uninstall.cmd, from the program folder"
(cd "$installed" && wine cmd /c uninstall.cmd </dev/null >"$work/uninstall.txt" 2>/dev/null)
status=$?
printed=$(tr -d '\r' <"$work/uninstall.txt")
check "uninstall.cmd ends with 1, since Wine's schtasks fails (got $status)" [ "$status" -eq 1 ]
check "it removed the event source first" \
  grep -q '^\[1/2\] the event source zivo_watch$' <<<"$(head -n 1 <<<"$printed")"
check "it says so" [ "$(sed -n 2p <<<"$printed")" = "      removed" ]
check "it stops at the task with its FAILED line" \
  grep -q '^      FAILED (error 1): the steps after this one were not done\.$' <<<"$printed"
check "the event source is gone" bash -c '! wine reg query "$1" >/dev/null 2>&1' _ "$key"
check "the folder and its settings stay" [ -f "$installed/watch_for_k.ini" -a -f "$installed/zivo_watch.exe" ]

if [ "$failed" -gt 0 ]; then
  echo "-- install.cmd printed:"; tr -d '\r' <"$work/install.txt"
  echo "-- uninstall.cmd printed:"; tr -d '\r' <"$work/uninstall.txt"
fi
echo "wine install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
