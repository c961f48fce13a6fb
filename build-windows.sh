#!/usr/bin/env bash
# Cross-builds zivo_watch.exe for 64-bit Windows: one statically linked program with libssh2 1.10
# and OpenSSL's libcrypto, both built here from Debian's source packages.
#
#   ./build-windows.sh            ->  build-windows/zivo_watch.exe, build-windows/7za.exe,
#                                     build-windows/zivo_watch-<version>-win64.zip
#
# The zip is what an operator installs: the program, 7za.exe with 7-Zip's licence, the ini files
# and RM_command.txt with their defaults (package/), and README-windows.txt.
# The two libraries are built once and kept in ZIVO_WIN_DEPS (default
# /var/cache/zivo_watch/win64-deps), outside the repository; later runs reuse them. 7-Zip's
# command-line program for Windows comes from the npm package 7zip-bin, kept beside them.
# Checkouts on one machine share the cache: one of them builds it, under a lock, in a private
# folder that is renamed into place when it is complete.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

ROOT=$PWD
DEPS=${ZIVO_WIN_DEPS:-/var/cache/zivo_watch/win64-deps}
CACHE=$(dirname "$DEPS")
HOST=x86_64-w64-mingw32
SOURCES_ENTRY=/etc/apt/sources.list.d/zivo-watch-deb-src.sources
SEVEN_ZIP_PACKAGE=7zip-bin@5.2.0

install_packages "${WINDOWS_PACKAGES[@]}"
mkdir -p "$CACHE"

# The libraries' own builds are long and chatty: their output goes to a log that is shown, with
# the step that failed, when a step fails.
quietly() {
  "$@" >>"$WORK/build.log" 2>&1 || {
    echo "build-windows.sh: failed: $*" >&2
    tail -n 40 "$WORK/build.log" >&2
    return 1
  }
}

# Debian source packages come through a deb-src entry that exists only while they download.
add_source_entry() {
  cat >"$SOURCES_ENTRY" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt-get update -qq
}

remove_source_entry() {
  rm -f "$SOURCES_ENTRY"
}

# Unpacks the newest version of a Debian source package (upstream tarball plus Debian's patches)
# into $WORK/NAME. A security update's .dsc is sometimes missing from the mirror while its
# tarballs are there, so a version counts as fetched when both tarballs arrived; otherwise the
# next older version is tried.
fetch_source() {
  local name=$1 version upstream
  local downloads=$WORK/downloads
  mkdir -p "$downloads"
  for version in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -u -r -V); do
    upstream=${version#*:}
    upstream=${upstream%-*}
    (cd "$downloads" && apt-get source -qq --download-only "$name=$version" >/dev/null 2>&1) || true
    local orig debian
    orig=$(ls "$downloads/${name}_${upstream}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1)
    debian=$downloads/${name}_${version}.debian.tar.xz
    if [ -n "$orig" ] && [ -f "$debian" ]; then
      echo "$name: Debian source $version"
      rm -rf "$WORK/$name"
      mkdir -p "$WORK/$name"
      tar -xf "$orig" -C "$WORK/$name" --strip-components=1
      tar -xf "$debian" -C "$WORK/$name"
      local patch
      if [ -f "$WORK/$name/debian/patches/series" ]; then
        grep -v '^\s*\(#\|$\)' "$WORK/$name/debian/patches/series" | while read -r patch _; do
          patch -d "$WORK/$name" -p1 -s <"$WORK/$name/debian/patches/$patch"
        done
      fi
      return 0
    fi
  done
  echo "$name: no Debian source version could be downloaded" >&2
  return 1
}

build_openssl() {
  (
    cd "$WORK/openssl"
    quietly ./Configure mingw64 no-shared no-tests no-engine no-module \
      --cross-compile-prefix=$HOST- CC=gcc-posix CXX=g++-posix \
      --prefix="$PREFIX" --libdir=lib
    quietly make -j"$(nproc)" build_libs
    quietly make install_dev
  )
}

build_libssh2() {
  quietly cmake -S "$WORK/libssh2" -B "$WORK/libssh2-build" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DZIVO_WIN_DEPS="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DCRYPTO_BACKEND=OpenSSL -DENABLE_ZLIB_COMPRESSION=OFF \
    -DOPENSSL_ROOT_DIR="$PREFIX" -DOPENSSL_INCLUDE_DIR="$PREFIX/include" \
    -DLIB_EAY="$PREFIX/lib/libcrypto.a" -DSSL_EAY="$PREFIX/lib/libssl.a"
  quietly cmake --build "$WORK/libssh2-build" -j"$(nproc)"
  quietly cmake --install "$WORK/libssh2-build"
}

# Builds both libraries into $PREFIX (a private folder, renamed to $DEPS by the caller).
build_dependencies() {
  echo "building libcrypto and libssh2 for Windows into $DEPS (once; this takes a few minutes)"
  add_source_entry
  local fetched=0
  fetch_source openssl && fetch_source libssh2 && fetched=1
  remove_source_entry
  [ "$fetched" -eq 1 ]
  build_openssl
  build_libssh2
}

# 7za.exe from the npm package 7zip-bin, into $PREFIX.
fetch_seven_zip() {
  echo "fetching 7za.exe for Windows ($SEVEN_ZIP_PACKAGE from the npm registry)"
  command -v npm >/dev/null || install_packages npm
  quietly npm pack --silent --pack-destination "$WORK" "$SEVEN_ZIP_PACKAGE"
  quietly tar -xzf "$WORK"/7zip-bin-*.tgz -C "$WORK" package/win/x64/7za.exe
  cp "$WORK/package/win/x64/7za.exe" "$PREFIX/7za.exe"
}

# cached FOLDER TEST STEP: runs STEP once for the whole machine unless FOLDER passes TEST. STEP
# fills $PREFIX, working in $WORK; both are private to this run until $PREFIX becomes FOLDER.
cached() {
  local folder=$1 test=$2 step=$3
  (
    flock 9
    "$test" "$folder" && exit 0
    PREFIX=$(mktemp -d "$folder.new.XXXXXX")
    chmod 755 "$PREFIX"
    WORK=$(mktemp -d "$folder.work.XXXXXX")
    export PREFIX WORK
    trap 'rm -rf "$PREFIX" "$WORK"' EXIT
    "$step"
    rm -rf "$folder"
    mv "$PREFIX" "$folder"
  ) 9>"$folder.lock"
}

has_libraries() { [ -f "$1/lib/libssh2.a" ] && [ -f "$1/lib/libcrypto.a" ]; }
has_seven_zip() { [ -f "$1/7za.exe" ]; }

cached "$DEPS" has_libraries build_dependencies
cached "$CACHE/7zip-bin" has_seven_zip fetch_seven_zip
cmake -S "$ROOT" -B "$ROOT/build-windows" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DZIVO_WIN_DEPS="$DEPS" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$ROOT/build-windows" -j"$(nproc)"
cp "$CACHE/7zip-bin/7za.exe" "$ROOT/build-windows/"

# 7-Zip's own terms for 7za.exe, with CR LF for Notepad: a notice naming 7-Zip and where its source
# is published, Debian's copyright notice of 7-Zip (package p7zip-full) and the GNU LGPL 2.1 as
# Debian ships it (base-files). The npm package's LICENSE.txt is its wrapper's MIT licence only.
seven_zip_terms() {
  cat <<NOTICE
7za.exe in this package is the stand-alone console version of 7-Zip, 7-Zip (a) 21.07 (x64),
Copyright (C) 1999-2021 Igor Pavlov, unchanged from the npm package $SEVEN_ZIP_PACKAGE.

7-Zip is free software: most of it is licensed under the GNU Lesser General Public License,
version 2.1 or (at your option) any later version, some parts under the BSD 3-clause licence,
and some parts are in the public domain. 7-Zip's source code is published at
https://www.7-zip.org/ (and by Debian, source package 7zip).

Below: the copyright notice of Debian's package of 7-Zip, which names each part's licence, and
the text of the GNU Lesser General Public License, version 2.1.

======================================================================================
NOTICE
  cat /usr/share/doc/p7zip-full/copyright
  printf '\n======================================================================================\n\n'
  cat /usr/share/common-licenses/LGPL-2.1
}
seven_zip_terms | sed 's/$/\r/' >"$ROOT/build-windows/7za-LICENSE.txt"

# The package, zipped with the 7za of the build machine.
version=$(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$ROOT/src/app/run_sequence.h")
name=zivo_watch-$version-win64
rm -rf "$ROOT/build-windows/$name" "$ROOT/build-windows/$name.zip"
mkdir "$ROOT/build-windows/$name"
cp "$ROOT/build-windows/zivo_watch.exe" "$ROOT/build-windows/7za.exe" \
  "$ROOT/build-windows/7za-LICENSE.txt" "$ROOT"/package/* "$ROOT/build-windows/$name/"
# README-windows.txt quotes the log's Japanese texts: in the log's code page and with CR LF, as
# Notepad reads a file without a byte-order mark on the maintenance PC.
iconv -f UTF-8 -t CP932 "$ROOT/package/README-windows.txt" | sed 's/$/\r/' \
  >"$ROOT/build-windows/$name/README-windows.txt"
(cd "$ROOT/build-windows" && 7za a -tzip "$name.zip" "$name" >/dev/null)
echo "built $ROOT/build-windows/zivo_watch.exe and $ROOT/build-windows/$name.zip"
