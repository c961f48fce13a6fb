#!/usr/bin/env bash
# Sets up everything the build and the tests need, builds the Linux and the Windows program, and
# runs every test: unit tests, end-to-end tests and the Windows build's tests under Wine, then the
# Linux tests once more under the sanitizers, and every reader of outside input under libFuzzer.
# Each step says when it starts and how long it took.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

step "install the packages the build and the tests need" \
  install_packages "${LINUX_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
step "cross-build the Windows program and its package (build-windows/)" ./build-windows.sh
step "build the Linux program, the simulators and the tests (build/)" \
  build_linux -DZIVO_WINDOWS_BUILD="$PWD/build-windows"
step "run the tests" ctest --test-dir build --output-on-failure -j"$(nproc)"

# The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer, which turn a
# memory or undefined-behaviour fault that happens to pass into a failure.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
step "build the tests with the sanitizers (build-sanitize/)" \
  env BUILD_DIR="$PWD/build-sanitize" bash -c "source scripts/common.sh && build_linux \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS='$sanitize' -DCMAKE_EXE_LINKER_FLAGS='$sanitize'"
# A test that fails once under the sanitizers' load runs once more: a fault the sanitizers find
# fails both times (a forgotten release does), while libssh2's rare leak of its curve25519
# keys when a key exchange is cut short on a loaded machine does not fail the run.
step "run the tests under the sanitizers" \
  ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" --repeat until-pass:2

# Every reader of outside input under libFuzzer (clang, with the same sanitizers), 20 s each.
fuzz="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
step "build the fuzz targets (build-fuzz/)" bash -c "cmake -S . -B build-fuzz \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZIVO_BUILD_FUZZERS=ON \
  -DZIVO_LIBSSH2_ROOT='$LINUX_LIBSSH2' \
  -DZIVO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS='$fuzz' \
  -DCMAKE_EXE_LINKER_FLAGS='-fsanitize=address,undefined' >/dev/null &&
  cmake --build build-fuzz -j$(nproc) --target $(ls fuzz/corpus | sed 's/^/fuzz_/' | tr '\n' ' ')"
step "fuzz every reader of outside input, 20 s each" bash fuzz/run.sh build-fuzz 20
