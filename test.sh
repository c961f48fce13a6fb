#!/usr/bin/env bash
# Sets up everything the build and the tests need, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${LINUX_PACKAGES[@]}"
build_linux
ctest --test-dir build --output-on-failure -j"$(nproc)"
