#!/usr/bin/env bash
# Installs what is missing, builds every deliverable into build/bin and registers the in-process
# COM servers (the media streaming classes, the system filters, the filter library, the shell and the
# thumbnail handler) in the registry of this user (MC_REGISTRY_DIR moves it); installs the thumbnails
# of project and scene files into this user's data folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MC_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)"
bin="$build/bin"
for server in mc_quartz.so mcsysfilters.so Mattefilters.so libshell32.so MCShell.so; do
  if [ -f "$bin/$server" ]; then
    "$bin/mcregsvr" /s "$bin/$server" && echo "Registered $server"
  fi
done
if [ -x "$bin/mattecraft-thumbnailer" ]; then
  "$root/Shell/Desktop/install-user.sh" "$bin"
fi
echo "Built into $bin:"
ls -1 "$bin"
