#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for SECONDS (default 60) on its seed corpus, its saved crash inputs and what earlier runs found.
# Usage: scripts/fuzz.sh [SECONDS] [HARNESS...]
#   MC_FUZZ_JOBS    harnesses run side by side (default 1)
#   MC_FUZZ_BUILD   build folder (default build-fuzz)
# A finding is written to <build>/findings/<harness>/ and fails the script; copy it into
# fuzz/<harness>/crashes/ once the fault is mended. Figures per harness go to <build>/fuzz-summary.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${MC_FUZZ_BUILD:-$root/build-fuzz}
jobs=${MC_FUZZ_JOBS:-1}

missing=()
command -v clang++ >/dev/null || missing+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || missing+=(libclang-rt-14-dev)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DMC_BUILD_TESTS=OFF -DMC_BUILD_FUZZERS=ON >/dev/null
# Only the named harnesses are built when some are named.
targets=(mc_fuzzers)
[ $# -gt 0 ] && targets=("${@/#/fuzz_}")
cmake --build "$build" --target "${targets[@]}" -j "${MC_BUILD_JOBS:-3}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local name=$1 dir=$2 dict=$3 seeds=$4 env=$5
  local found="$build/corpus/$name" findings="$build/findings/$name" log="$build/logs/$name.log"
  mkdir -p "$found" "$findings" "$(dirname "$log")"
  local args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1
              -artifact_prefix="$findings/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  local dirs=("$found" "$dir/corpus")
  [ -d "$dir/crashes" ] && dirs+=("$dir/crashes")
  # Seeds a script makes (media files from ffmpeg).
  if [ -n "$seeds" ]; then
    "$seeds" "$build/seeds/$name" >>"$log" 2>&1 && dirs+=("$build/seeds/$name")
  fi
  local status=0
  (
    IFS=';'
    for pair in $env; do [ -n "$pair" ] && export "${pair?}"; done
    cd "$build" && "$build/fuzz/fuzz_$name" "${args[@]}" "${dirs[@]}"
  ) >"$log" 2>&1 || status=$?
  local runs cov ft
  # A harness that fails before its first figure still gets its line.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1) || true
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2) || true
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2) || true
  printf '%-18s %s  executions %s  coverage %s edges, %s features  corpus %s\n' "$name" \
    "$([ $status -eq 0 ] && echo ok || echo FAILED)" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$(ls "$found" | wc -l)"
  return $status
}

mapfile -t harnesses < "$build/fuzz/harnesses.txt"
summary="$build/fuzz-summary.txt"
: > "$summary"
for line in "${harnesses[@]}"; do
  # Split on each tab: read would merge the empty dictionary field of a harness without one.
  name=${line%%$'\t'*}; rest=${line#*$'\t'}
  dir=${rest%%$'\t'*}; rest=${rest#*$'\t'}
  dict=${rest%%$'\t'*}; rest=${rest#*$'\t'}
  seeds=${rest%%$'\t'*}; env=${rest#*$'\t'}
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" "$dir" "$dict" "$seeds" "$env" >>"$summary" &
done
wait || true
cat "$summary"
if grep -q FAILED "$summary"; then
  echo "findings: $build/findings (logs: $build/logs)" >&2
  exit 1
fi
