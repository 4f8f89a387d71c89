#!/bin/sh
# Installs the peer's npm packages from the committed lock file into a
# folder of the build tree; does nothing when they are already installed
# from the same lock file.
#
#   install.sh <folder with package.json and package-lock.json> <install folder>
set -eu
source_dir=$1
install_dir=$2
mkdir -p "$install_dir"
if [ -d "$install_dir/node_modules" ] && cmp -s "$source_dir/package-lock.json" "$install_dir/package-lock.json"; then
  exit 0
fi
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$install_dir/"
cd "$install_dir"
npm ci --omit=optional --no-audit --no-fund --loglevel=error
