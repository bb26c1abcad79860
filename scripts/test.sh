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

# Tests that render or show windows need an X server: start a private Xvfb when none is given.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
      if [ ! -e "/tmp/.X11-unix/X$n" ]; then
        echo "Xvfb did not start on :$n: the tests that render or show windows cannot run" >&2
        exit 1
      fi
      break
    fi
  done
fi
export LIBGL_ALWAYS_SOFTWARE=1

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
