#!/bin/sh
# The stand-in for an array's Dump_MoreRapid.bat on the simulated maintenance PC. It reads a line
# from standard input, as the batch file waits for a key, and writes hdcp.tgz (a real
# gzip-compressed tar) into the folder given as its one argument. The file dump_mode beside it
# says what it does: ok (the default), fail (exit status 1) or none (writes nothing).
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
esac
content=$(mktemp -d)
echo "controller dump" >"$content/dump.txt"
tar -czf "$1/hdcp.tgz" -C "$content" dump.txt
status=$?
rm -rf "$content"
exit $status
