# Shared by build-windows.sh and the Linux build: Debian's source packages, built once per machine
# into a cache that checkouts share under a lock.

# The libssh2 every build links: Debian 13's, for strict key exchange and the authenticated
# ciphers that Debian 12's 1.10 lacks. The cache folders are named after it.
LIBSSH2_SUITE=trixie
LIBSSH2_VERSION=1.11.1
ZIVO_CACHE=${ZIVO_CACHE:-/var/cache/zivo_watch}

# Our own patches to libssh2, applied after Debian's in the order of their series file. The cache
# folders carry a hash of the series and the patches, so that every machine builds anew when they
# change.
LIBSSH2_PATCHES=$(cd "$(dirname "${BASH_SOURCE[0]}")/../patches/libssh2" && pwd)
libssh2_patch_names() { grep -v '^\s*\(#\|$\)' "$LIBSSH2_PATCHES/series"; }
LIBSSH2_SERIES=$(cd "$LIBSSH2_PATCHES" && cat series $(libssh2_patch_names) | sha256sum | cut -c1-12)
LIBSSH2_BUILD=$LIBSSH2_VERSION-$LIBSSH2_SERIES

# apt_archive_uris KIND: the URIs of the machine's own apt configuration (/etc/apt/sources.list
# and sources.list.d, one-line and deb822 files) that serve its Debian release: KIND "main" for
# the release and its updates suite, "security" for its security suite; one a line, each once.
# A machine whose apt reaches a local mirror builds through that mirror.
apt_archive_uris() {
  local kind=$1 codename files=()
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && files+=("$file")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk -v codename="$codename" -v kind="$kind" '
    function wanted(suite) {
      if (kind == "security") return suite == codename "-security"
      return suite == codename || suite == codename "-updates"
    }
    function take(uri) { sub(/\/+$/, "", uri); if (!(uri in seen)) { seen[uri] = 1; print uri } }
    # A deb822 stanza: its types, URIs and suites, each a list of words.
    function flush(  i, j, n, m, uris, suites) {
      if (types ~ /(^| )deb( |$)/ && enabled != "no") {
        n = split(uri_list, uris, " "); m = split(suite_list, suites, " ")
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) if (wanted(suites[j])) take(uris[i])
      }
      types = ""; uri_list = ""; suite_list = ""; enabled = ""
    }
    FNR == 1 { flush() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($1 == "Types:") { $1 = ""; types = $0 }
      else if ($1 == "URIs:") { $1 = ""; uri_list = $0 }
      else if ($1 == "Suites:") { $1 = ""; suite_list = $0 }
      else if ($1 == "Enabled:") enabled = tolower($2)
      next
    }
    $1 == "deb" {
      field = 2
      if ($2 ~ /^\[/) { while (field <= NF && $field !~ /\]$/) field++; field++ }
      if (wanted($(field + 1))) take($field)
    }
    END { flush() }
  ' "${files[@]}"
}

# debian_source SUITE NAME DEST: the newest version of the source package NAME of Debian's SUITE
# (its security and update suites included), the upstream tarball with Debian's patches applied,
# unpacked into DEST. The package lists come through a sources list of its own in a temporary
# folder, asking the archives of the machine's own apt configuration for SUITE's source packages;
# the configuration itself is left as it is. A security update's .dsc is sometimes missing from
# the mirror while its tarballs are there, so a version counts as fetched when both tarballs
# arrived; otherwise the next older version is tried.
debian_source() {
  local suite=$1 name=$2 dest=$3 apt_dir version upstream uri tried=()
  apt_dir=$(mktemp -d)
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts" "$apt_dir/cache/archives/partial" \
    "$apt_dir/downloads"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  for uri in $(apt_archive_uris main); do
    echo "deb-src [signed-by=$keyring] $uri $suite main"
    echo "deb-src [signed-by=$keyring] $uri $suite-updates main"
    tried+=("$uri")
  done >"$apt_dir/sources.list"
  for uri in $(apt_archive_uris security); do
    echo "deb-src [signed-by=$keyring] $uri $suite-security main"
    tried+=("$uri")
  done >>"$apt_dir/sources.list"
  if [ ${#tried[@]} -eq 0 ]; then
    echo "$name: the machine's apt configuration names no archive of its Debian release" >&2
    rm -rf "$apt_dir"
    return 1
  fi
  local apt=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  apt-get "${apt[@]}" update -qq >/dev/null 2>&1 || true
  for version in $(apt-cache "${apt[@]}" showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' |
    sort -u -r -V); do
    upstream=${version#*:}
    upstream=${upstream%-*}
    (cd "$apt_dir/downloads" &&
      apt-get "${apt[@]}" source -qq --download-only "$name=$version" >/dev/null 2>&1) || true
    local orig debian
    orig=$(ls "$apt_dir/downloads/${name}_${upstream}".orig.tar.* 2>/dev/null | grep -v '\.asc$' |
      head -n 1)
    debian=$apt_dir/downloads/${name}_${version}.debian.tar.xz
    if [ -n "$orig" ] && [ -f "$debian" ]; then
      echo "$name: Debian source $version ($suite)"
      rm -rf "$dest"
      mkdir -p "$dest"
      tar -xf "$orig" -C "$dest" --strip-components=1
      tar -xf "$debian" -C "$dest"
      local patch
      if [ -f "$dest/debian/patches/series" ]; then
        grep -v '^\s*\(#\|$\)' "$dest/debian/patches/series" | while read -r patch _; do
          patch -d "$dest" -p1 -s <"$dest/debian/patches/$patch"
        done
      fi
      rm -rf "$apt_dir"
      return 0
    fi
  done
  rm -rf "$apt_dir"
  echo "$name: no Debian source version of $suite could be downloaded from ${tried[*]}" >&2
  return 1
}

# cached FOLDER TEST STEP: runs STEP once for the whole machine unless FOLDER passes TEST. STEP
# fills $PREFIX, working in $WORK; both are private to this run until $PREFIX becomes FOLDER.
cached() {
  local folder=$1 test=$2 step=$3
  mkdir -p "$(dirname "$folder")"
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

# libssh2's source into DEST: Debian's package of LIBSSH2_SUITE, which must still be
# LIBSSH2_VERSION, with our patches on top. A patch that no longer applies exactly (no fuzz) fails
# the build.
libssh2_source() {
  local dest=$1 patch
  debian_source "$LIBSSH2_SUITE" libssh2 "$dest" || return 1
  grep -q "LIBSSH2_VERSION *\"$LIBSSH2_VERSION\"" "$dest/include/libssh2.h" || {
    echo "libssh2: $LIBSSH2_SUITE no longer has $LIBSSH2_VERSION" >&2
    return 1
  }
  for patch in $(libssh2_patch_names); do
    echo "libssh2: our patch $patch"
    patch -d "$dest" -p1 -s --fuzz=0 <"$LIBSSH2_PATCHES/$patch" || {
      echo "libssh2: $patch does not apply to Debian's $LIBSSH2_VERSION" >&2
      return 1
    }
  done
}

# The static libssh2 of the Linux build, built against the machine's OpenSSL: the folder of a
# flavour. The plain one serves the program; "sanitize" (gcc with AddressSanitizer and
# UndefinedBehaviorSanitizer) the tests under the sanitizers, so that a fault inside libssh2 fails
# them too; "fuzz" (clang, with libFuzzer's coverage besides) the fuzz targets of its transport.
linux_libssh2_root() { echo "$ZIVO_CACHE/libssh2-$LIBSSH2_BUILD-linux${1:+-$1}"; }
LINUX_LIBSSH2=$(linux_libssh2_root)

has_libssh2() {
  [ -f "$1/lib/libssh2.a" ] && [ -f "$1/include/libssh2.h" ] &&
    [ -f "$1/internal/libssh2_priv.h" ]
}

# The compiler and flags of a flavour (LIBSSH2_FLAVOUR) into the array LIBSSH2_OPTIONS. None of
# them defines LIBSSH2DEBUG, which changes the layout of the session the tests reach into.
libssh2_flavour_options() {
  local checks="address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  case ${LIBSSH2_FLAVOUR:-} in
  "") LIBSSH2_OPTIONS=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) LIBSSH2_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc
    "-DCMAKE_C_FLAGS=-fsanitize=$checks") ;;
  fuzz) LIBSSH2_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang
    "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,$checks") ;;
  *)
    echo "libssh2: no flavour ${LIBSSH2_FLAVOUR:-}" >&2
    return 1
    ;;
  esac
}

build_linux_libssh2() {
  libssh2_flavour_options || return 1
  echo "building libssh2 $LIBSSH2_VERSION ${LIBSSH2_FLAVOUR:-} for Linux into $PREFIX (once)"
  libssh2_source "$WORK/libssh2" || return 1
  cmake -S "$WORK/libssh2" -B "$WORK/build" "${LIBSSH2_OPTIONS[@]}" -DENABLE_DEBUG_LOGGING=OFF \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DCRYPTO_BACKEND=OpenSSL -DENABLE_ZLIB_COMPRESSION=OFF >"$WORK/build.log" 2>&1 &&
    cmake --build "$WORK/build" -j"$(nproc)" >>"$WORK/build.log" 2>&1 &&
    cmake --install "$WORK/build" >>"$WORK/build.log" 2>&1 || {
    tail -n 40 "$WORK/build.log" >&2
    return 1
  }
  # libssh2's own headers, for the tests of our patches to its units.
  mkdir -p "$PREFIX/internal"
  cp "$WORK/libssh2/src/"*.h "$WORK/build/src/libssh2_config.h" "$PREFIX/internal/"
}

# Makes sure the Linux build's libssh2 of a flavour (none: the plain one) is in its cache.
ensure_linux_libssh2() {
  LIBSSH2_FLAVOUR=${1:-} cached "$(linux_libssh2_root "${1:-}")" has_libssh2 build_linux_libssh2
}
