#!/usr/bin/env bash
# Cross-builds zivo_watch.exe for 64-bit Windows: one statically linked program with libssh2
# 1.11.1 (Debian 13's source package) and OpenSSL's libcrypto (Debian 12's), both built here.
#
#   ./build-windows.sh            ->  build-windows/zivo_watch.exe, build-windows/7za.exe,
#                                     build-windows/zivo_watch-<version>-win64.zip
#
# The zip is what an operator installs: the program, 7za.exe with 7-Zip's licence, the ini files
# and RM_command.txt with their defaults (package/), and README-windows.txt.
# The two libraries are built once and kept outside the repository, libcrypto in
# /var/cache/zivo_watch/win64-openssl and both together in ZIVO_WIN_DEPS (default
# /var/cache/zivo_watch/win64-deps-libssh2-<version>-<hash of our libssh2 patches>), so that a
# change of the patches builds libssh2 alone anew; later runs reuse them. 7-Zip's command-line
# program for Windows comes from the npm package 7zip-bin, kept beside them.
# Checkouts on one machine share the cache: one of them builds it, under a lock, in a private
# folder that is renamed into place when it is complete.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

ROOT=$PWD
DEPS=${ZIVO_WIN_DEPS:-$ZIVO_CACHE/win64-deps-libssh2-$LIBSSH2_BUILD}
CACHE=$(dirname "$DEPS")
OPENSSL=$CACHE/win64-openssl
HOST=x86_64-w64-mingw32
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

# libcrypto into $PREFIX (a private folder, renamed to $OPENSSL by the caller).
build_openssl_once() {
  echo "building libcrypto for Windows into $OPENSSL (once; this takes a few minutes)"
  debian_source bookworm openssl "$WORK/openssl"
  build_openssl
}

# libssh2 beside a copy of libcrypto into $PREFIX (renamed to $DEPS by the caller).
build_dependencies() {
  echo "building libssh2 for Windows into $DEPS (once)"
  cp -a "$OPENSSL/." "$PREFIX/"
  libssh2_source "$WORK/libssh2"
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

has_openssl() { [ -f "$1/lib/libcrypto.a" ]; }
has_libraries() { [ -f "$1/lib/libssh2.a" ] && has_openssl "$1"; }
has_seven_zip() { [ -f "$1/7za.exe" ]; }

cached "$OPENSSL" has_openssl build_openssl_once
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
# README-windows.txt quotes the log's Japanese texts: in the log's code page, as Notepad reads a
# file without a byte-order mark on the maintenance PC.
iconv -f UTF-8 -t CP932 "$ROOT/package/README-windows.txt" \
  >"$ROOT/build-windows/$name/README-windows.txt"
(cd "$ROOT/build-windows" && 7za a -tzip "$name.zip" "$name" >/dev/null)
echo "built $ROOT/build-windows/zivo_watch.exe and $ROOT/build-windows/$name.zip"
