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

# The sample project plays this clip; it is made here once, nothing is downloaded.
samples="$root/Mattecraft/Samples"
if [ ! -s "$samples/presenter.mp4" ]; then
  "$samples/make-sample-clip.sh" "$samples/presenter.mp4" >/dev/null
  echo "Made the sample clip $samples/presenter.mp4"
fi

program="$bin/Mattecraft"
if [ ! -x "$program" ]; then
  echo "The main program $program is not built yet: nothing to start."
  exit 0
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "No X display (DISPLAY is empty): Mattecraft needs one to start." >&2
  exit 1
fi
echo "Starting Mattecraft on $samples/Studio.set"
exec "$program" "/file:$samples/Studio.set"
