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
    cd "$work"
    git init -q
    git config user.name "Quovan Lua patches"
    git config user.email "lua-patches@localhost"
    git add -A
    git commit -qm "Debian source with Debian's patches"
    git tag upstream
    while read -r name; do
      case "$name" in ''|'#'*) continue ;; esac
      git am -q --whitespace=nowarn "$patches/$name"
    done < "$patches/series"
    echo "$work: $(git rev-list --count upstream..HEAD) patches applied on tag upstream"
    ;;
  export)
    cd "$work"
    git rev-parse -q --verify upstream >/dev/null || { echo "$work has no upstream tag" >&2; exit 1; }
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    git format-patch -q --no-signature --zero-commit --no-numbered --no-stat \
      -o "$tmp" upstream..HEAD
    find "$patches" -maxdepth 1 -name '*.patch' -delete
    : > "$patches/series"
    for f in "$tmp"/*.patch; do
      [ -e "$f" ] || continue
      base=$(basename "$f")
      # Dates change on every rebase; the series should only change with content.
      sed -e '/^Date: /d' "$f" > "$patches/$base"
      echo "$base" >> "$patches/series"
    done
    echo "wrote $(wc -l < "$patches/series") patches to $patches"
    ;;
  *) usage ;;
esac
