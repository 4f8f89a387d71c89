#!/usr/bin/env bash
# Builds the node library (libnode.so.108 and its headers) from Debian's
# source package of Node 18 with the project's patch series, into a cache
# outside the clone that every build tree of the machine shares.
#
#   tools/libnode.sh source   prints the source package and version
#   tools/libnode.sh dir      prints the cache folder of the current inputs
#   tools/libnode.sh build    builds into that folder unless it is complete,
#                             then prints it
#   tools/libnode.sh edit <work-dir>
#                             makes <work-dir> a git repository of the Debian
#                             source with Debian's patches (tag "upstream"),
#                             then one commit per patch of the series
#   tools/libnode.sh export <work-dir>
#                             writes every commit after "upstream" back as
#                             the patch series
#
# The folder is named after a digest of what decides the library's bytes:
# the source files' pinned checksums, every patch of the series, the
# configure and compiler flags, the build steps below and the compiler's
# version. A build happens
# only when that folder is missing, so a patch edit builds once per machine,
# and the normal and the sanitizer trees use the same library.
#
# The sources are unpacked and compiled in one fixed folder, so that the
# compiler cache recognises every object a patch did not touch.
#
# QUOVAN_LIBNODE_CACHE  cache root (default ~/.cache/quovan/libnode)
# QUOVAN_LIBNODE_JOBS   parallel compile jobs (default: the core count)
# QUOVAN_LIBNODE_LOAD   no new job while the load average is above this
#                       (default: twice the core count)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tools/patch-series.sh"
patches=$here/code/components/node/patches
cache=${QUOVAN_LIBNODE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quovan/libnode}

package=nodejs
version=18.20.4+dfsg-1~deb12u3
# Every file `apt-get source` brings, with its SHA-256.
source_files=(
  "nodejs_18.20.4+dfsg-1~deb12u3.dsc 917ea928fb7ecc17403b0bf846176fb26779cab953530259aa3b95a5aa2349be"
  "nodejs_18.20.4+dfsg.orig.tar.xz 6ce58062c71eae37d9c5ac31eeaeff9c2d48561d21c2849179d056c9c1bd9ebc"
  "nodejs_18.20.4+dfsg.orig-ada.tar.xz b58fd8b7ef61255b66d42b66e32e74ccdde61c4e02facd6b5a566618e32e993e"
  "nodejs_18.20.4+dfsg.orig-types-node.tar.xz 5bd8293f0adfb7bc744e3071bdbd184fd02f973931396ba816ff61514ecd62a9"
  "nodejs_18.20.4+dfsg-1~deb12u3.debian.tar.xz 983ceb41c628041699d510d1766b14b6f1486ec1eb22363f3f45862cb7c2525c"
)

# Debian's own configure line for amd64 (debian/rules), and the browser
# globals left out of every environment.
multiarch=x86_64-linux-gnu
configure_flags=(
  --without-npm --without-corepack --shared
  --shared-zlib --shared-cares --shared-nghttp2 --shared-brotli
  --shared-builtin-undici/undici-path=/usr/share/nodejs/undici/undici-fetch.js
  --shared-builtin-acorn-path=/usr/share/nodejs/acorn/dist/acorn.js
  --shared-builtin-acorn_walk-path=/usr/share/nodejs/acorn-walk/dist/walk.js
  --shared-builtin-cjs_module_lexer/lexer-path=/usr/share/nodejs/cjs-module-lexer/lexer.js
  --shared-builtin-cjs_module_lexer/dist/lexer-path=/usr/share/nodejs/cjs-module-lexer/dist/lexer.js
  --with-intl=system-icu --prefix=/usr --shared-openssl --openssl-use-def-ca-store
  --arch-triplet=$multiarch --node-relative-path=lib/$multiarch/nodejs:share/nodejs
  --shared-libuv --dest-os=linux --dest-cpu=x64
  --no-browser-globals
)
# Debian's hardened flags without debug information, which Debian strips
# into a separate package anyway and which would double the compile time.
compile_cflags="-O2 -fstack-protector-strong -Wformat -Werror=format-security -fPIC"
compile_cppflags="-Wdate-time -D_FORTIFY_SOURCE=2 -fPIC"
compile_ldflags="-Wl,-z,relro -Wl,-z,now"

series_patches() {
  local name
  while read -r name; do
    case "$name" in ''|'#'*) continue ;; esac
    echo "$patches/$name"
  done < "$patches/series"
}

key() {
  {
    echo "$package $version"
    printf '%s\n' "${source_files[@]}"
    local p
    for p in $(series_patches); do sha256sum < "$p"; done
    printf '%s\n' "${configure_flags[@]}"
    echo "$compile_cflags | $compile_cppflags | $compile_ldflags"
    declare -f unpack apply_series build
    gcc --version | head -1
    g++ --version | head -1
  } | sha256sum | cut -c1-16
}

# fetch DIR: the checked source files in DIR, downloaded when missing.
fetch() {
  local dir=$1 entry name sum ok=1
  mkdir -p "$dir"
  for entry in "${source_files[@]}"; do
    read -r name sum <<<"$entry"
    if [ ! -e "$dir/$name" ] || ! echo "$sum  $dir/$name" | sha256sum -c --quiet - 2>/dev/null; then ok=0; fi
  done
  if [ "$ok" -eq 0 ]; then
    rm -f "$dir"/*
    # apt downloads as its own user.
    chmod 0755 "$dir"
    (cd "$dir" && apt-get source -qq --download-only "$package=$version") >&2 ||
      { echo "libnode: apt-get source $package=$version failed (tools/install-deps.sh enables deb-src)" >&2; return 1; }
    for entry in "${source_files[@]}"; do
      read -r name sum <<<"$entry"
      if ! echo "$sum  $dir/$name" | sha256sum -c --quiet -; then
        echo "libnode: $dir/$name does not match its pinned SHA-256" >&2
        rm -f "$dir/$name"
        return 1
      fi
    done
  fi
}

# unpack DIR DEST: Debian's source with Debian's patches in DEST.
unpack() {
  local dir=$1 dest=$2
  rm -rf "$dest"
  mkdir -p "$(dirname "$dest")"
  dpkg-source --no-copy -x "$dir/$package_dsc" "$dest" >&2
  rm -rf "$dest/.pc"
}
package_dsc=nodejs_18.20.4+dfsg-1~deb12u3.dsc

# apply_series TREE: the project's patches on top, exactly.
apply_series() {
  local tree=$1 p
  for p in $(series_patches); do
    if ! patch -d "$tree" -p1 --fuzz=0 --forward --batch --no-backup-if-mismatch -s -i "$p" >&2; then
      echo "libnode: $p does not apply cleanly to $package $version" >&2
      return 1
    fi
  done
}

build() {
  local target=$1 work=$cache/work
  local tree=$work/nodejs
  fetch "$cache/download"
  unpack "$cache/download" "$tree"
  apply_series "$tree"
  cd "$tree"
  # Debian's rules write the versions of the builtins it takes from its own
  # packages into these headers.
  local pkg header ver
  for pkg in node-acorn:acorn node-cjs-module-lexer:cjs_module_lexer node-undici:undici; do
    header=src/${pkg#*:}_version.h
    ver=$(dpkg-query --showformat='${source:Upstream-Version}' --show "${pkg%%:*}" | sed -E 's/^([0-9]+\.[0-9]+\.[0-9]+).*/\1/')
    sed -i -e "s/[0-9]\+\.[0-9]\+\.[0-9]\+/$ver/" "$header"
  done
  local launcher=""
  if command -v ccache >/dev/null 2>&1; then launcher="ccache "; fi
  export CC="${launcher}gcc" CXX="${launcher}g++" PYTHON=/usr/bin/python3 LANG=C
  export CFLAGS=$compile_cflags CPPFLAGS=$compile_cppflags
  export CXXFLAGS="$compile_cflags $compile_cppflags" LDFLAGS=$compile_ldflags
  # Debian's Python, whatever else PATH offers first.
  /usr/bin/python3 ./configure "${configure_flags[@]}" >&2
  local jobs=${QUOVAN_LIBNODE_JOBS:-$(nproc)}
  local load=${QUOVAN_LIBNODE_LOAD:-$(( $(nproc) * 2 ))}
  # The library and the node program over it: no tests, documents or npm.
  make -C out BUILDTYPE=Release -j "$jobs" -l "$load" node >&2
  rm -rf "$target.partial"
  /usr/bin/python3 tools/install.py install "$target.partial" /usr >&2
  rm -rf "$target"
  mv "$target.partial" "$target"
}

complete() {
  [ -e "$1/usr/lib/libnode.so.108" ] && [ -e "$1/usr/include/node/node.h" ] && [ -x "$1/usr/bin/node" ]
}

cmd=${1:-}
case "$cmd" in
  source)
    echo "$package=$version"
    ;;
  dir)
    echo "$cache/$(key)"
    ;;
  build)
    target=$cache/$(key)
    if ! complete "$target"; then
      mkdir -p "$cache"
      exec 9>"$cache/.lock"
      # Another tree may be building the same library right now.
      flock 9
      if ! complete "$target"; then
        echo "libnode: building $package $version with $(series_patches | wc -l) patches into $target" >&2
        (build "$target")
      fi
    fi
    echo "$target"
    ;;
  edit)
    work=${2:?work dir}
    [ ! -e "$work" ] || { echo "$work already exists" >&2; exit 1; }
    fetch "$cache/download"
    unpack "$cache/download" "$work"
    patch_series_edit "$work" "$patches" "Quovan node patches" "node-patches@localhost"
    ;;
  export)
    patch_series_export "${2:?work dir}" "$patches"
    ;;
  *)
    sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
