#!/usr/bin/env bash
# Packs a built tree into a Debian package with Debian's own tools (`make
# deb`): a copy of packaging/ in BUILD/deb/quovan-server-VERSION/, where
# dpkg-buildpackage runs packaging/debian/rules, which installs the tree
# (cmake --install) without building anything again. The package, its
# debug symbols (quovan-server-dbgsym) and the build's records land in
# BUILD/deb/; lintian then checks the package, and fails the make on an
# error.
#
#   tools/make-deb.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in
  /*) ;;
  *) build=$root/$build ;;
esac
[ -x "$build/bin/QuovanServer" ] || { echo "make-deb: $build holds no built server: run make build" >&2; exit 1; }

version=$(dpkg-parsechangelog -l "$root/packaging/debian/changelog" -S Version)
out=$build/deb
source=$out/quovan-server-$version
rm -rf "$out"
mkdir -p "$source"
cp -r "$root/packaging/debian" "$source/debian"

# The build's records name the time of the changelog's last entry, so two
# packings of one tree give the same package.
(cd "$source" && QUOVAN_BUILD_DIR=$build QUOVAN_SOURCE_DIR=$root \
  dpkg-buildpackage --build=binary --no-sign --no-check-builddeps >"$out/dpkg-buildpackage.log" 2>&1) || {
  tail -40 "$out/dpkg-buildpackage.log" >&2
  echo "make-deb: dpkg-buildpackage failed; the whole log is $out/dpkg-buildpackage.log" >&2
  exit 1
}
rm -rf "$source"

package=$(ls "$out"/quovan-server_"$version"_*.deb)
lintian --fail-on error "$package" | tee "$out/lintian.txt"
echo "make-deb: $package"
