#!/bin/sh
# The stand-in for an array's Dump_MoreRapid.bat on the simulated maintenance PC. It reads a line
# from standard input, as the batch file waits for a key, and writes hdcp.tgz (a real
# gzip-compressed tar) into the folder given as its one argument. The file dump_mode beside it
# says what it does: ok (the default), fail (exit status 1), none (writes nothing) or later (ends
# at once and leaves a helper, in a session of its own and holding the batch file's output open,
# that writes hdcp.tgz 5 seconds later and lingers 20 seconds more) or writer (writes hdcp.tgz
# and leaves a helper in a session of its own that writes to the batch file's output for ever).

# write_dump FOLDER: hdcp.tgz into FOLDER, unless it is there already.
write_dump() {
  [ -e "$1/hdcp.tgz" ] && return 0
  content=$(mktemp -d)
  echo "controller dump" >"$content/dump.txt"
  tar -czf "$1/hdcp.tgz" -C "$content" dump.txt
  status=$?
  rm -rf "$content"
  return $status
}

if [ "${1:-}" = --later ]; then
  sleep 5
  write_dump "$2"
  sleep 20
  exit 0
fi

read -r answer || true
mode=$(cat "$(dirname "$0")/dump_mode" 2>/dev/null || echo ok)
case $mode in
  fail)
    echo "Dump_MoreRapid: the controller did not answer" >&2
    exit 1
    ;;
  none)
    exit 0
    ;;
  later)
    setsid "$0" --later "$1" </dev/null &
    exit 0
    ;;
  writer)
    setsid sh -c 'exec yes' </dev/null &
    ;;
esac
write_dump "$1"
