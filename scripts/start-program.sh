#!/usr/bin/env bash
# The run command's last step: makes the sample green-screen clip beside the sample project when it is
# missing, then starts Mattecraft on that project. The home, registry and display are the caller's.
# Usage: start-program.sh BIN_DIR [SAMPLES_DIR]   (SAMPLES_DIR holds Studio.set; default Mattecraft/Samples)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:?usage: start-program.sh BIN_DIR [SAMPLES_DIR]}
samples=${2:-$root/Mattecraft/Samples}

# The sample project plays this clip; it is made here once, nothing is downloaded.
if [ ! -s "$samples/presenter.mp4" ]; then
  "$root/Mattecraft/Samples/make-sample-clip.sh" "$samples/presenter.mp4" >/dev/null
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
