#!/usr/bin/env bash
# Against Debian's own OpenSSH server on a loopback address: the program's SSH path (the bench
# client: login and a command list into a configinfo file) negotiates strict key exchange and an
# authenticated cipher, as the server's log at DEBUG3 shows.
#   openssh_kex.sh BUILD_DIR        (as root: it adds a user and starts sshd)
set -u
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "openssh_kex.sh needs root (a user and sshd)" >&2; exit 1; }
address=127.0.205.1
user=zivokex
password=kex-Pass-1
work=$(mktemp -d /tmp/zivo_kex_XXXXXX)
trap 'bash "$root/bench/sshd.sh" stop "$work"; rm -rf "$work"' EXIT
mkdir -p "$work/answers" "$work/client"
echo "CL1-A FIBRE" >"$work/answers/port.txt"
SSHD_LOG_LEVEL=DEBUG3 bash "$root/bench/sshd.sh" start "$work" "$address" "$user" "$password" \
  "$work/answers" || exit 1
for _ in $(seq 100); do
  grep -q "Server listening" "$work/sshd.log" 2>/dev/null && break
  sleep 0.1
done
printf 'raidcom get port\n' >"$work/client/RM_command.txt"
failed=0
expect() {
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}
(cd "$work/client" && "$build/zivo_bench_client" "$address" "$user" "$password" >/dev/null)
expect "the command list runs against sshd" grep -q "CL1-A FIBRE" "$work/client/configinfo.txt"
expect "the client is libssh2 1.11.1" grep -q "remote software version libssh2_1.11.1" \
  "$work/sshd.log"
expect "strict key exchange is negotiated" grep -q "will use strict KEX ordering" "$work/sshd.log"
expect "an authenticated cipher is negotiated" grep -qE \
  "kex: client->server cipher: (chacha20-poly1305@openssh.com|aes(128|256)-gcm@openssh.com)" \
  "$work/sshd.log"
grep -E "kex: (algorithm|host key|client->server|server->client)" "$work/sshd.log" | sed 's/^/  /'
exit "$failed"
