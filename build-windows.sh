#!/usr/bin/env bash
# Cross-builds zivo_watch.exe for 64-bit Windows: one statically linked program with libssh2
# 1.11.1 (Debian 13's source package) and OpenSSL's libcrypto (Debian 12's), both built here.
#
#   ./build-windows.sh            ->  build-windows/zivo_watch.exe, build-windows/7za.exe,
#                                     build-windows/zivo_watch-<version>-win64.zip
#
# The zip is what an operator installs: the program, 7za.exe, THIRD-PARTY-NOTICES.txt, the
# settings' templates (package/templates) and README-windows.txt. Each step says when it starts
# and how long it took; on a machine of two cores the libraries take about 3 minutes the first
# time (libcrypto 3, libssh2 15 s), the program under a minute, later runs under a minute in all
# (README, "The two commands", keeps the figures).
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
HOST=x86_64-w64-mingw32
SEVEN_ZIP_PACKAGE=7zip-bin@5.2.0
SEVEN_ZIP_VERSION=21.07 # the 7-Zip of that package, as its 7za.exe names itself

step "install the packages the Windows build needs" install_packages "${WINDOWS_PACKAGES[@]}"

# The libraries' own builds are long and chatty: their output goes to a log that is shown, with
# the step that failed, when a step fails.
quietly() {
  "$@" >>"$WORK/build.log" 2>&1 || {
    echo "build-windows.sh: failed: $*" >&2
    tail -n 40 "$WORK/build.log" >&2
    return 1
  }
}

# libcrypto reads no configuration file by itself (no-autoload-config; the program asks for none
# either), and the folders compiled into it are drive-qualified ones under Program Files that only
# administrators can make, not the build's own: a path without a drive would be looked for on the
# current drive's root, where any user may make folders. Each library is stamped with the time of
# its Debian source package, so that it has the same bytes whenever it is built.
OPENSSL_WINDOWS_DIRS=("OPENSSLDIR=C:/Program Files/zivo_watch/openssl"
  "ENGINESDIR=C:/Program Files/zivo_watch/openssl/engines"
  "MODULESDIR=C:/Program Files/zivo_watch/openssl/modules")
build_openssl() {
  (
    cd "$WORK/openssl"
    export SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -STimestamp)
    quietly ./Configure mingw64 no-shared no-tests no-engine no-module no-autoload-config \
      --cross-compile-prefix=$HOST- CC=gcc-posix CXX=g++-posix \
      --prefix="$PREFIX" --libdir=lib
    quietly make -j"$(nproc)" build_libs "${OPENSSL_WINDOWS_DIRS[@]}"
    quietly make install_dev
  )
}

# libssh2's file names (in its allocation calls through libcrypto) are named from its folder, never
# from the cache's private one.
build_libssh2() {
  quietly cmake -S "$WORK/libssh2" -B "$WORK/libssh2-build" \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$WORK/=" \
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

# recipe FUNCTION...: a short hash of how a library is built (the functions that build it, the
# folders compiled into libcrypto, the cross-compiler and its toolchain file), which names its
# cache folder, so that a changed recipe builds anew on a machine that has an older cache.
recipe() {
  {
    declare -f "$@"
    printf '%s\n' "${OPENSSL_WINDOWS_DIRS[@]}"
    $HOST-gcc-posix --version | head -n 1
    cat "$ROOT/cmake/mingw-w64-x86_64.cmake"
  } | sha256sum | cut -c1-12
}
OPENSSL_RECIPE=$(recipe build_openssl build_openssl_once)
DEPS=${ZIVO_WIN_DEPS:-$ZIVO_CACHE/win64-deps-$OPENSSL_RECIPE-libssh2-$LIBSSH2_BUILD-$(recipe \
  build_libssh2 build_dependencies)}
CACHE=$(dirname "$DEPS")
OPENSSL=$CACHE/win64-openssl-$OPENSSL_RECIPE
mkdir -p "$CACHE"
# The time the program and its package are stamped with: the commit's, so that a build of one
# commit has the same bytes wherever and whenever it is made (the linker reads it for the PE
# header's time stamp).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct)}

has_openssl() { [ -f "$1/lib/libcrypto.a" ]; }
has_libraries() { [ -f "$1/lib/libssh2.a" ] && has_openssl "$1"; }
has_seven_zip() { [ -f "$1/7za.exe" ]; }

build_program() {
  cmake -S "$ROOT" -B "$ROOT/build-windows" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DZIVO_WIN_DEPS="$DEPS" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$ROOT/build-windows" -j"$(nproc)"
  cp "$CACHE/7zip-bin/7za.exe" "$ROOT/build-windows/"
}

step "libcrypto for Windows ($OPENSSL)" cached "$OPENSSL" has_openssl build_openssl_once
step "libssh2 for Windows with our patches ($DEPS)" cached "$DEPS" has_libraries build_dependencies
step "7za.exe ($CACHE/7zip-bin)" cached "$CACHE/7zip-bin" has_seven_zip fetch_seven_zip
step "cross-build zivo_watch.exe (build-windows/)" build_program

# The notices of the third-party software in the package, with CR LF for Notepad: what
# zivo_watch.exe links statically, and 7za.exe (7-Zip's own terms for the version shipped, and where
# its source is published). The npm package's LICENSE.txt is its wrapper's MIT licence only.
third_party_notices() {
  local rule=======================================================================================
  local openssl mingw gcc dtl
  openssl=$(sed -n 's/^Version: //p' "$OPENSSL/lib/pkgconfig/libcrypto.pc")
  dtl=$(dpkg-query -W -f='${Version}' libdtl-dev)
  mingw=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
  gcc=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
  cat <<NOTICE
Third-party software in this package

zivo_watch.exe contains, linked into it:
  - libssh2 $LIBSSH2_VERSION (Debian's source package, with the patches of the project's
    patches/libssh2), under the BSD 3-clause licence: its COPYING below.
  - OpenSSL $openssl (libcrypto), under the Apache License 2.0: below.
  - dtl (Debian's libdtl-dev $dtl, header-only), for the line comparison of the change report,
    under the BSD 3-clause licence: the notice of Debian's package below.
  - the MinGW-w64 runtime and winpthreads (Debian's mingw-w64 $mingw), under the licences
    their notice below names.
  - the runtime libraries of GCC, libstdc++ and libgcc (Debian's g++-mingw-w64
    $gcc), under the GNU GPL 3 with the GCC Runtime Library Exception, which lets
    them be linked into a program under any terms (both texts below).

7za.exe is the stand-alone console version of 7-Zip, 7-Zip (a) $SEVEN_ZIP_VERSION (x64),
Copyright (C) 1999-2021 Igor Pavlov, unchanged from the npm package $SEVEN_ZIP_PACKAGE.
7-Zip is free software: it is licensed under the GNU Lesser General Public License, version 2.1
or (at your option) any later version (its text below), some parts under the BSD 3-clause
licence, and some parts are in the public domain. The source code of 7-Zip $SEVEN_ZIP_VERSION is
published by its author at https://www.7-zip.org/a/7z${SEVEN_ZIP_VERSION/./}-src.7z and
https://sourceforge.net/projects/sevenzip/files/7-Zip/$SEVEN_ZIP_VERSION/.

$rule
libssh2 $LIBSSH2_VERSION: COPYING
$rule
NOTICE
  cat "$DEPS/share/doc/libssh2/COPYING"
  printf '\n%s\nOpenSSL %s: Apache License 2.0\n%s\n' "$rule" "$openssl" "$rule"
  cat /usr/share/common-licenses/Apache-2.0
  printf '\n%s\ndtl %s: the notice of Debian'"'"'s package\n%s\n' "$rule" "$dtl" "$rule"
  cat /usr/share/doc/libdtl-dev/copyright
  printf '\n%s\nMinGW-w64 %s: the notice of Debian'"'"'s package\n%s\n' "$rule" "$mingw" "$rule"
  cat /usr/share/doc/mingw-w64-x86-64-dev/copyright
  printf '\n%s\nGCC %s runtime (libstdc++, libgcc): the GCC Runtime Library Exception\n%s\n' \
    "$rule" "$gcc" "$rule"
  gcc_runtime_exception
  printf '\n%s\nGCC %s runtime (libstdc++, libgcc): GNU General Public License, version 3\n%s\n' \
    "$rule" "$gcc" "$rule"
  cat /usr/share/common-licenses/GPL-3
  printf '\n%s\n7-Zip %s: GNU Lesser General Public License, version 2.1\n%s\n' "$rule" \
    "$SEVEN_ZIP_VERSION" "$rule"
  cat /usr/share/common-licenses/LGPL-2.1
  printf '\n%s\n7-Zip %s: the BSD 3-clause licence of its BSD parts\n%s\n' "$rule" \
    "$SEVEN_ZIP_VERSION" "$rule"
  echo "The LZFSE decoder of 7-Zip: Copyright (c) 2015-2017, Apple Inc.; 2018 Igor Pavlov."
  echo "Its licence, as Debian's package of 7-Zip states it:"
  echo
  seven_zip_bsd_licence
}

# The GCC Runtime Library Exception as the copyright file of Debian's MinGW C++ compiler carries it,
# from its title to its last section. A file without it fails the package.
gcc_runtime_exception() {
  local copyright=/usr/share/doc/g++-mingw-w64-x86-64-posix/copyright
  grep -qx 'GCC RUNTIME LIBRARY EXCEPTION' "$copyright" || {
    echo "no GCC Runtime Library Exception in $copyright" >&2
    return 1
  }
  sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/^requirements of the license of GCC\.$/p' "$copyright"
}

# The text of the BSD 3-clause licence in the copyright file of Debian's package of 7-Zip: the
# stanza that begins with its "License:" line, its continuation lines unindented. A file without
# it fails the package.
seven_zip_bsd_licence() {
  grep -qx 'License: BSD-3-clause' /usr/share/doc/p7zip-full/copyright || {
    echo "no BSD 3-clause licence text in /usr/share/doc/p7zip-full/copyright" >&2
    return 1
  }
  awk '/^$/ { stanza = 0; blank = 1; next }
       blank && $0 == "License: BSD-3-clause" { stanza = 1; blank = 0; next }
       { blank = 0 }
       stanza { sub(/^ /, ""); if ($0 == ".") $0 = ""; gsub(/\\\//, "/"); print }' /usr/share/doc/p7zip-full/copyright
}
# The notices name their authors as they spell themselves (Schüller, Kucia, Béron), which code
# page 932 cannot hold: UTF-8 with a byte-order mark, which Notepad reads on any Windows, and CR LF.
{
  printf '\xEF\xBB\xBF'
  third_party_notices | sed 's/$/\r/'
} >"$ROOT/build-windows/THIRD-PARTY-NOTICES.txt"

# The package, zipped with the 7za of the build machine.
version=$(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$ROOT/src/app/run_sequence.h")
name=zivo_watch-$version-win64
rm -rf "$ROOT/build-windows/$name" "$ROOT/build-windows/$name.zip" \
  "$ROOT/build-windows/$name.zip.sha256"
mkdir "$ROOT/build-windows/$name"
cp "$ROOT/build-windows/zivo_watch.exe" "$ROOT/build-windows/7za.exe" \
  "$ROOT/build-windows/THIRD-PARTY-NOTICES.txt" "$ROOT/build-windows/$name/"
# Every text file of the package in the log's code page with CR LF, as Notepad reads a file
# without a byte-order mark on the maintenance PC (README-windows.txt quotes the log's Japanese
# texts): a line end that is CR LF already stays so.
windows_text() { iconv -f UTF-8 -t CP932 "$1" | sed 's/\r$//' | awk '{ printf "%s\r\n", $0 }' >"$2"; }
mkdir "$ROOT/build-windows/$name/templates"
for template in "$ROOT"/package/templates/*; do
  windows_text "$template" "$ROOT/build-windows/$name/templates/$(basename "$template")"
done
for text in README-windows.txt install.cmd uninstall.cmd; do
  windows_text "$ROOT/package/$text" "$ROOT/build-windows/$name/$text"
done
# The zip has the same bytes from every build of a commit: its entries in one order, each with the
# commit's time in UTC and fixed permissions, and no NTFS time fields.
find "$ROOT/build-windows/$name" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
find "$ROOT/build-windows/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(
  cd "$ROOT/build-windows"
  find "$name" | LC_ALL=C sort >"$name.list"
  TZ=UTC 7za a -tzip -mtc=off -r- "$name.zip" @"$name.list" >/dev/null
  rm "$name.list"
  sha256sum "$name.zip" >"$name.zip.sha256"
)
echo "built $ROOT/build-windows/zivo_watch.exe and $ROOT/build-windows/$name.zip ($(cut -c1-64 \
  "$ROOT/build-windows/$name.zip.sha256"))"
