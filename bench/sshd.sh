#!/usr/bin/env bash
# A real OpenSSH server for ./bench.sh --sshd (as root): a dedicated user with a password whose
# every command is answered, through ForceCommand, from the benchmark's answer files. SSHD_LOG_LEVEL
# (default INFO) is the server's LogLevel; its log is WORK/sshd.log.
#   sshd.sh start WORK ADDRESS USER PASSWORD ANSWERS
#   sshd.sh stop WORK
set -euo pipefail
action=$1
work=$2
case $action in
  start)
    address=$3 user=$4 password=$5 answers=$6
    [ "$(id -u)" -eq 0 ] || { echo "--sshd needs root" >&2; exit 1; }
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$user"
    mkdir -p "$(getent passwd "$user" | cut -d: -f6)"
    echo "$user:$password" | chpasswd
    chmod 755 "$work"
    cat >"$work/answer.sh" <<ANSWER
#!/bin/sh
# "raidcom get WORDS" prints ANSWERS/WORDS.txt (blanks as '_'); anything else fails.
words=\${SSH_ORIGINAL_COMMAND#raidcom get }
file="$answers/\$(printf '%s' "\$words" | tr ' /' '__').txt"
[ -f "\$file" ] && exec cat "\$file"
exit 1
ANSWER
    chmod 755 "$work/answer.sh"
    ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
    cat >"$work/sshd_config" <<CONFIG
ListenAddress $address
Port 20522
HostKey $work/host_key
PidFile $work/sshd.pid
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
UsePAM no
AllowUsers $user
ForceCommand $work/answer.sh
MaxSessions 16
LogLevel ${SSHD_LOG_LEVEL:-INFO}
CONFIG
    mkdir -p /run/sshd
    /usr/sbin/sshd -f "$work/sshd_config" -E "$work/sshd.log"
    ;;
  stop)
    [ -f "$work/sshd.pid" ] && kill "$(cat "$work/sshd.pid")" 2>/dev/null || true
    ;;
  *)
    echo "usage: sshd.sh start WORK ADDRESS USER PASSWORD ANSWERS | stop WORK" >&2
    exit 2
    ;;
esac
