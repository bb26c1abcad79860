#!/usr/bin/env bash
# Installs what is missing, builds every deliverable into build/bin, registers the in-process COM servers
# (the media streaming classes, the system filters, the filter library, the export plug-ins, the shell and
# the thumbnail handler) in the registry of this user (MC_REGISTRY_DIR moves it), installs the thumbnails
# of project and scene files into this user's data folder, makes the sample green-screen clip and starts
# Mattecraft on the sample project.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MC_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)"
bin="$build/bin"
for server in mc_quartz.so mcsysfilters.so mcsyspages.so wmvcore.so Mattefilters.so libshell32.so MCShell.so \
              Avi.MCPlugin.so Mkv.MCPlugin.so Avchd.MCPlugin.so Flv.MCPlugin.so QuickTime.MCPlugin.so; do
  if [ -f "$bin/$server" ]; then
    "$bin/mcregsvr" /s "$bin/$server" && echo "Registered $server"
  fi
done
if [ -x "$bin/mattecraft-thumbnailer" ]; then
  "$root/Shell/Desktop/install-user.sh" "$bin"
fi
echo "Built into $bin:"
ls -1 "$bin"

# Makes the sample clip when it is missing and starts the program on the sample project.
exec "$root/scripts/start-program.sh" "$bin"
