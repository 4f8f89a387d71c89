# Keeps the patch series of a patched Debian source editable as a git
# history. Sourced by tools/lua-patches.sh and tools/libnode.sh.

# patch_series_edit WORK PATCHES NAME EMAIL: WORK holds the Debian source
# with Debian's patches; it becomes a git repository whose first commit (tag
# "upstream") is that source, followed by one commit per patch of
# PATCHES/series, made as NAME <EMAIL>.
patch_series_edit() {
  local work=$1 patches=$2 name=$3 email=$4 patch
  (
    cd "$work"
    git init -q
    git config user.name "$name"
    git config user.email "$email"
    git add -A
    git commit -qm "Debian source with Debian's patches"
    git tag upstream
    while read -r patch; do
      case "$patch" in ''|'#'*) continue ;; esac
      git am -q --whitespace=nowarn "$patches/$patch"
    done < "$patches/series"
    echo "$work: $(git rev-list --count upstream..HEAD) patches applied on tag upstream"
  )
}

# patch_series_export WORK PATCHES: every commit of WORK after "upstream"
# back as the series: one file per commit, named after its subject, and a
# new PATCHES/series.
patch_series_export() {
  local work=$1 patches=$2 tmp f
  git -C "$work" rev-parse -q --verify upstream >/dev/null || { echo "$work has no upstream tag" >&2; return 1; }
  tmp=$(mktemp -d)
  git -C "$work" format-patch -q --no-signature --zero-commit --no-numbered --no-stat \
    -o "$tmp" upstream..HEAD
  find "$patches" -maxdepth 1 -name '*.patch' -delete
  : > "$patches/series"
  for f in "$tmp"/*.patch; do
    [ -e "$f" ] || continue
    # Dates change on every rebase; the series should only change with content.
    sed -e '/^Date: /d' "$f" > "$patches/$(basename "$f")"
    basename "$f" >> "$patches/series"
  done
  rm -rf "$tmp"
  echo "wrote $(wc -l < "$patches/series") patches to $patches"
}
