#!/usr/bin/env bash
# Keeps a Lua dialect's patch series editable as a git history. <dialect>
# is lua54 (Debian's lua5.4) or lua53 (Debian's lua5.3).
#
#   tools/lua-patches.sh edit   <dialect> <work-dir> [build-dir]
#       Makes <work-dir> a git repository whose first commit (tag "upstream")
#       is the Debian source with Debian's patches, as the build fetched it
#       into <build-dir> (default: build), followed by one commit per patch
#       of code/lua/<dialect>/patches/series.
#   tools/lua-patches.sh export <dialect> <work-dir>
#       Writes every commit after "upstream" back as the patch series: one
#       file per commit, named after its subject, and a new series file.
#
# Edit a concern by amending its commit (git rebase -i upstream, "edit"), or
# add a concern as a new commit; then export. The build applies the series
# with no fuzz, so each patch must apply exactly on top of the previous one.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tools/patch-series.sh"
usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
[ $# -ge 3 ] || usage
cmd=$1 dialect=$2 work=$3
patches=$here/code/lua/$dialect/patches
[ -f "$patches/series" ] || { echo "no series file in $patches" >&2; exit 1; }

case "$cmd" in
  edit)
    build=${4:-$here/build}
    pristine=$build/_deps/$dialect/pristine
    [ -d "$pristine/src" ] || { echo "configure $build first: $pristine is missing" >&2; exit 1; }
    [ ! -e "$work" ] || { echo "$work already exists" >&2; exit 1; }
    mkdir -p "$work"
    cp -a "$pristine/." "$work/"
    patch_series_edit "$work" "$patches" "Quovan Lua patches" "lua-patches@localhost"
    ;;
  export)
    patch_series_export "$work" "$patches"
    ;;
  *) usage ;;
esac
