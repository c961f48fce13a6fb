#!/usr/bin/env bash
# A soak of the program: passes of one simulated maintenance PC with random faults, every
# invariant checked after each pass (tests/soak/soak.py says which).
#   ./soak.sh --passes N --seed S [--network N] [--keep DIR] [--verbose]
# It installs what it needs, builds the program and the simulators (build/), and runs the passes
# as root (a full or read-only folder is a tmpfs of its own). A breach ends it with the seed and
# the pass that reproduce it; its status is then 1.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
usage_on_help "$0" "$@"

step "install the packages the soak needs" install_packages "${LINUX_PACKAGES[@]}" faketime procps python3
step "build the program, wincmd and the simulators (build/)" \
  env BUILD_TARGETS="zivo_watch wincmd zivo_controller_sim zivo_raidinf_sim" \
  bash -c "source scripts/common.sh && build_linux"
python3 tests/soak/soak.py --build build "$@"
