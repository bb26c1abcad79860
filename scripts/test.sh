#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests and runs them.
# Usage: scripts/test.sh [ctest arguments...]   (for example -L core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MC_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# pch_defines: sources compiled with a precompiled header are then found in the cache directly.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Lightly optimised, without debug information: the test build compiles in about half the time of a
# build with -O2 -g. The test programs' own sources at -Og, which compiles them quicker still.
cmake -S "$root" -B "$build" -G Ninja -DMC_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DMC_TEST_CXX_FLAGS=-Og >/dev/null
cmake --build "$build" -j "$(nproc)"

# Tests that render or show windows need an X server: start a private Xvfb when none is given. Xvfb picks
# a free display itself (-displayfd), so runs started together never share one. Its log stays in the build
# folder and is shown when a test fails.
xvfb_pid=""
xvfb_log="$build/xvfb.log"
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  rm -f "$build/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$build/xvfb.display" >"$xvfb_log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do grep -q '^[0-9][0-9]*$' "$build/xvfb.display" 2>/dev/null && break; sleep 0.05; done
  if ! grep -q '^[0-9][0-9]*$' "$build/xvfb.display" 2>/dev/null; then
    echo "Xvfb did not start: the tests that render or show windows cannot run" >&2
    cat "$xvfb_log" >&2
    exit 1
  fi
  export DISPLAY=":$(cat "$build/xvfb.display")"
fi
export LIBGL_ALWAYS_SOFTWARE=1

cd "$build"
status=0
ctest --output-on-failure -j "$(nproc)" "$@" || status=$?
if [ "$status" -ne 0 ] && [ -n "$xvfb_pid" ] && [ -s "$xvfb_log" ]; then
  echo "--- the X server's log ($xvfb_log), last lines:" >&2
  tail -n 20 "$xvfb_log" >&2
fi
exit "$status"
