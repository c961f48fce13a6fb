#!/usr/bin/env bash
# Sets up everything the build and the tests need, builds the Linux and the Windows program, and
# runs every test: unit tests, end-to-end tests, and the Windows build's smoke test under Wine.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${LINUX_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
./build-windows.sh
build_linux -DZIVO_WINDOWS_BUILD="$PWD/build-windows"
ctest --test-dir build --output-on-failure -j"$(nproc)"
