# Shared by test.sh and demo.sh: the Debian packages the build needs and the Linux build itself.

source "$(dirname "${BASH_SOURCE[0]}")/debian_source.sh"

# usage_on_help SCRIPT ARGS...: with -h or --help among ARGS, prints SCRIPT's opening comment (its
# usage) and ends the run, before anything is installed or built.
usage_on_help() {
  local script=$1 arg
  shift
  for arg in "$@"; do
    if [ "$arg" = --help ] || [ "$arg" = -h ]; then
      sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$script"
      exit 0
    fi
  done
}

# run_step NAME COMMAND...: one step of a setup or a test run. Says what it starts, shows the
# command's own output as it comes, says every 20 seconds that it is still running, and ends with
# the time it took; a failed step is named again with the tail of its output. Answers the
# command's status. With STEP_OUTPUT set, the command's whole output is kept in that file.
run_step() {
  local name=$1
  shift
  local started=$SECONDS ticker status=0 log=${STEP_OUTPUT:-}
  [ -n "$log" ] || log=$(mktemp /tmp/zivo_step.XXXXXX)
  echo "==> $name"
  (while sleep 20; do echo "    ... $name: $((SECONDS - started)) s"; done) &
  ticker=$!
  # The command runs with errexit in a subshell of its own, so that the first command of a step
  # function that fails fails the step; its status, not tee's, is the step's.
  set +e
  (
    set -e
    "$@"
  ) 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  kill "$ticker" 2>/dev/null
  wait "$ticker" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "==> FAILED: $name ($((SECONDS - started)) s); the end of its output:" >&2
    tail -n 40 "$log" >&2
  else
    echo "==> done: $name ($((SECONDS - started)) s)"
  fi
  [ -n "${STEP_OUTPUT:-}" ] || rm -f "$log"
  return "$status"
}

# step NAME COMMAND...: run_step, and a failed step fails the run. run_step runs as a job of its
# own: called in a "||" list, bash would switch errexit off inside every function it calls.
step() {
  run_step "$@" &
  wait $! || exit $?
}

# Installs (as root, with apt-get) whichever of the named Debian packages are missing.
install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# What the Linux build, its tests and the simulated maintenance PC need.
# libssh2 itself is built from Debian 13's source package (scripts/debian_source.sh).
LINUX_PACKAGES=(g++ cmake make pkg-config libssl-dev libssh-dev libgtest-dev libdtl-dev p7zip-full
  patch debian-archive-keyring)
# What only the tests need besides: valgrind for a pass under memcheck, clang for the fuzz targets,
# OpenSSH's server for the key exchange against a real sshd, libfaketime for the soak's clock,
# procps for the processes that the tests and the soak look for, python3 for the soak runner.
TEST_PACKAGES=(valgrind clang openssh-server faketime procps python3)

# Configures and builds the Linux program, wincmd, the simulators and the tests into a folder
# (build/ unless BUILD_DIR says otherwise), or only the targets BUILD_TARGETS names, against the
# libssh2 of LIBSSH2_FLAVOUR (none: the plain one); extra arguments go to the configuration.
build_linux() {
  local root folder
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  folder=${BUILD_DIR:-$root/build}
  ensure_linux_libssh2 "${LIBSSH2_FLAVOUR:-}"
  cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=Release \
    -DZIVO_LIBSSH2_ROOT="$(linux_libssh2_root "${LIBSSH2_FLAVOUR:-}")" \
    "$@" >/dev/null
  cmake --build "$folder" -j"$(nproc)" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
}

# What the Windows cross-build and its smoke test under Wine need.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 cmake make dpkg-dev patch wine wine64 p7zip-full libdtl-dev)
