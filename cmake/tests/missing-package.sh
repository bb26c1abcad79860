#!/usr/bin/env bash
# Configures the tree with one pkg-config module hidden and expects configuration to stop naming the
# Debian package that provides it.
# Usage: missing-package.sh SOURCE_DIR MODULE DEBIAN_PACKAGE
set -uo pipefail
src=$1 module=$2 package=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pc"
for dir in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
  [ -d "$dir" ] || continue
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    name=$(basename "$pc" .pc)
    [ "$name" = "$module" ] && continue
    [ -e "$work/pc/$name.pc" ] || ln -s "$pc" "$work/pc/$name.pc"
  done
done
if PKG_CONFIG_LIBDIR="$work/pc" PKG_CONFIG_PATH="" \
   cmake -S "$src" -B "$work/build" -G Ninja -DMC_BUILD_TESTS=OFF >"$work/out" 2>&1; then
  echo "configuration passed although $module was hidden"
  exit 1
fi
if ! tr -s '\n ' '  ' <"$work/out" | grep -q "install the Debian package $package"; then
  echo "configuration failed without naming $package:"
  cat "$work/out"
  exit 1
fi
echo "configuration stopped naming $package"
