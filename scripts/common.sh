# Shared by test.sh and demo.sh: the Debian packages the build needs and the Linux build itself.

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
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# What the Linux build, its tests and the simulated maintenance PC need.
LINUX_PACKAGES=(g++ cmake make pkg-config libssh2-1-dev libssl-dev libssh-dev libgtest-dev p7zip-full)
# What only the tests need besides: valgrind for a pass under memcheck, clang for the fuzz targets.
TEST_PACKAGES=(valgrind clang)

# Configures and builds the Linux program, wincmd, the simulators and the tests into a folder
# (build/ unless BUILD_DIR says otherwise); extra arguments go to the configuration.
build_linux() {
  local root folder
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  folder=${BUILD_DIR:-$root/build}
  cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$folder" -j"$(nproc)"
}

# What the Windows cross-build and its smoke test under Wine need.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 cmake make dpkg-dev patch wine wine64)
