# Sourced by the tests of the Windows build: Wine runs headless, quietly, in a prefix of the
# build's own that is made once and shared by the tests of that build, one test at a time (ctest's
# resource lock wine_prefix).
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# use_wine_prefix FOLDER: makes FOLDER a Wine prefix unless it is one, and uses it.
use_wine_prefix() {
  export WINEPREFIX=$1
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.zivo_ready" ]; then
      rm -rf "$WINEPREFIX"
      # A new prefix says a lot while it is set up; nothing of it matters here.
      wineboot --init >/dev/null 2>&1
      wineserver -w
      # The user folders are links to $HOME: a search of drive C: must not walk the home folder.
      find "$WINEPREFIX/drive_c/users" -type l | while read -r link; do
        rm "$link" && mkdir "$link"
      done
      touch "$WINEPREFIX/.zivo_ready"
    fi
  ) 9>"$WINEPREFIX.lock"
  # Wine hands the machine-wide variables to every program it starts: a ZIVO_STORAGE_PATH that an
  # earlier pass registered must not reach this test's programs.
  wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' \
    /v ZIVO_STORAGE_PATH /f >/dev/null 2>&1 || true
}

# check WHAT COMMAND...: counts a check that passed or failed, and names a failed one.
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    failed=$((failed + 1))
  fi
}
