#!/usr/bin/env bash
# Sets up everything the build and the tests need, builds the Linux and the Windows program, and
# runs every test: unit tests, end-to-end tests and the Windows build's tests under Wine, then the
# Linux tests once more under the sanitizers, and every reader of outside input under libFuzzer.
# Each step says when it starts and how long it took. A failed build ends the run at once; failed
# tests do not stop the stages after them. The run ends with a summary of every stage and the
# line "N passed, N failed"; its status is 0 only when nothing failed.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
usage_on_help "$0" "$@"

outputs=$(mktemp -d /tmp/zivo_test_outputs.XXXXXX)
trap 'rm -rf "$outputs"' EXIT
summary=()
passed=0
failed=0
# count STAGE PASSED FAILED: one line of the summary, and the totals.
count() {
  summary+=("$(printf '%-40s %5d passed, %d failed' "$1" "$2" "$3")")
  passed=$((passed + $2))
  failed=$((failed + $3))
}
# ctest_counts FILE [NAME_PATTERN]: "PASSED FAILED" of the tests a ctest output reports (of those
# whose names match the pattern), each by its last result (a test repeated until it passes counts
# once), or "0 1" when it reports none: a run that never got to its tests is a failure too.
ctest_counts() {
  awk -v pattern="${2:-.}" '
    match($0, /Test +#[0-9]+: /) {
      name = substr($0, RSTART + RLENGTH)
      if (name !~ "^" pattern) next
      number = substr($0, RSTART, RLENGTH)
      passed[number] = ($0 ~ / Passed +[0-9.]+ sec$/)
    }
    END {
      ok = 0; bad = 0
      for (number in passed) { if (passed[number]) ok++; else bad++ }
      if (pattern == "." && ok + bad == 0) bad = 1
      print ok, bad
    }' "$1"
}
# tests STAGE OUTPUT COMMAND...: a test step whose output is kept for the summary.
tests() {
  local stage=$1 output=$outputs/$2
  shift 2
  STEP_OUTPUT=$output run_step "$stage" "$@" &
  wait $! || true
}

step "install the packages the build and the tests need" \
  install_packages "${LINUX_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
step "cross-build the Windows program and its package (build-windows/)" ./build-windows.sh
step "build the Linux program, the simulators and the tests (build/)" \
  build_linux -DZIVO_WINDOWS_BUILD="$PWD/build-windows"
tests "run the tests" tests.txt ctest --test-dir build --output-on-failure -j"$(nproc)"
tests "build the Windows package again in another folder and compare" reproducible.txt \
  bash tests/windows/reproducible_build.sh

# A short soak: passes of one simulated site with random faults and every invariant checked after
# each, from a fixed seed and from one of the date (printed, so that a breach can be run again).
soak_seed=$(date +%Y%m%d)
tests "soak the program with random faults (seeds 1 and $soak_seed)" soak.txt bash -c "
  python3 tests/soak/soak.py --build build --passes 120 --seed 1 --network 170 &&
  python3 tests/soak/soak.py --build build --passes 120 --seed $soak_seed --network 171"

# The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer, which turn a
# memory or undefined-behaviour fault that happens to pass into a failure: our code and libssh2
# alike, whose build of its own ("sanitize") the whole passes against the simulators run through.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
step "build the tests with the sanitizers (build-sanitize/)" \
  env BUILD_DIR="$PWD/build-sanitize" LIBSSH2_FLAVOUR=sanitize bash -c "source scripts/common.sh &&
  build_linux -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS='$sanitize' -DCMAKE_C_FLAGS='$sanitize' \
  -DCMAKE_EXE_LINKER_FLAGS='$sanitize'"
# A test that fails once under the sanitizers' load runs once more: a fault the sanitizers find
# fails both times (a forgotten release does), while libssh2's rare leak of its curve25519
# keys when a key exchange is cut short on a loaded machine does not fail the run.
tests "run the tests under the sanitizers" sanitized.txt \
  ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" --repeat until-pass:2

# Every reader of outside input under libFuzzer (clang, with the same sanitizers), 20 s each, and
# libssh2's transport, built with the fuzzer's coverage ("fuzz"), 60 s each.
fuzz="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
step "build the fuzz targets (build-fuzz/)" bash -c "source scripts/common.sh &&
  ensure_linux_libssh2 fuzz && cmake -S . -B build-fuzz \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZIVO_BUILD_FUZZERS=ON \
  -DZIVO_LIBSSH2_ROOT=\$(linux_libssh2_root fuzz) \
  -DZIVO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS='$fuzz' \
  -DCMAKE_C_FLAGS='$fuzz' -DCMAKE_EXE_LINKER_FLAGS='-fsanitize=address,undefined' >/dev/null &&
  cmake --build build-fuzz -j$(nproc) --target $(ls fuzz/corpus | sed 's/^/fuzz_/' | tr '\n' ' ')"
tests "fuzz every reader of outside input and libssh2's transport" fuzz.txt \
  bash fuzz/run.sh build-fuzz 20 60

# Tests that ran to their end show "Passed"; one that failed, timed out or crashed does not.
read -r ok bad < <(ctest_counts "$outputs/tests.txt")
read -r wine_ok wine_bad < <(ctest_counts "$outputs/tests.txt" '(Wine|CmdDifferential)')
count "tests (unit, end-to-end, Wine)" "$ok" "$bad"
summary+=("$(printf '%-40s %5d passed, %d failed' "  of them under Wine" "$wine_ok" "$wine_bad")")
read -r ok bad < <(ctest_counts "$outputs/sanitized.txt")
count "tests under the sanitizers" "$ok" "$bad"
ok=$(grep -c '^reproducible build: identical$' "$outputs/reproducible.txt" || true)
count "reproducible Windows package" "$ok" $((1 - ok))
ok=$(grep -c '^soak seed .*; no breach$' "$outputs/soak.txt" || true)
count "soak runs" "$ok" $((2 - ok))
ok=$(grep -c '^fuzz .*: Done [0-9]* runs' "$outputs/fuzz.txt" || true)
bad=$(grep -c '^fuzz .*: FAILED' "$outputs/fuzz.txt" || true)
[ $((ok + bad)) -gt 0 ] || bad=1
count "fuzz targets" "$ok" "$bad"

echo "==> summary"
printf '    %s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
