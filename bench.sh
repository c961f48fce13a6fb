#!/usr/bin/env bash
# Measures the program's SSH path against the OpenSSH client, side by side in the same run, on
# the same server, several rounds interleaved:
#   a  500 "raidcom get" commands over one session (the client: ssh per command over one
#      ControlMaster connection)
#   b  one command with a 200 MiB output (the client: ssh host cmd > /dev/null)
#   d  a whole pass over 8 arrays x 100 commands (the client: a ControlMaster connection and
#      100 commands per array)
# It prints a readable report, then "RATIO <case> <ours/peer>" (median times) for a and b and
# "RSS_MB <case> <MiB>" (the program's own peak resident memory) for b and d; last, what the change
# report's comparison holds at most and its time, for its largest texts and its bounds.
#
#   ./bench.sh [--rounds N] [--sshd]
# The server is the controller simulator; with --sshd (as root) a real OpenSSH server on
# 127.0.202.1:20522 with a dedicated user whose ForceCommand prints the same answers.
# Run ./test.sh first: it installs the packages and builds build/.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
usage_on_help "$0" "$@"
exec bash "$PWD/bench/run.sh" "$@"
