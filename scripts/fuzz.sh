#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz/ and runs every one of them at once,
# each for VUSK_FUZZ_SECONDS (default 5) over a copy of its seed corpus, with
# AddressSanitizer and UndefinedBehaviorSanitizer stopping at the first fault.
# A long run is one command:
#   VUSK_FUZZ_SECONDS=600 bash scripts/fuzz.sh
# Only the targets named after the script run when any are (fuzz_gamepushes
# or gamepushes). A crashing input is kept in build-fuzz/artifacts/; the
# script then fails. What a run found to be new stays in the temporary copy:
# add a crashing input to fuzz/corpus/<name>/ once its fault is mended.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
seconds=${VUSK_FUZZ_SECONDS:-5}

if [ "${VUSK_FUZZ_NO_BUILD:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVUSK_FUZZ=ON -DVUSK_WERROR=ON -DVUSK_TESTS=OFF -DVUSK_BENCH=OFF -DVUSK_QT=ON >/dev/null
  cmake --build build-fuzz -j "$(nproc)"
fi

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p build-fuzz/artifacts
work=$(mktemp -d)
# Targets still running when the script ends (a fault cut it short) end with it.
trap 'for f in "$work"/*.pid; do [ -e "$f" ] && kill "$(cat "$f")" 2>/dev/null; done; rm -rf "$work"' EXIT

shopt -s nullglob
names=()
for bin in build-fuzz/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  if [ $# -gt 0 ]; then
    wanted=0
    for w in "$@"; do [ "$w" = "$name" ] || [ "fuzz_$w" = "$name" ] && wanted=1; done
    [ $wanted = 1 ] || continue
  fi
  names+=("$name")
  corpus="fuzz/corpus/${name#fuzz_}"
  mkdir -p "$work/$name"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work/$name"/
  "$bin" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-" \
    "$work/$name" >"$work/$name.log" 2>&1 &
  echo $! >"$work/$name.pid"
done

if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no target to run in build-fuzz/fuzz/${*:+ named $*}" >&2
  exit 1
fi
echo "== fuzz targets, ${seconds}s each: ${names[*]}"
failed=0
for name in "${names[@]}"; do
  pid=$(cat "$work/$name.pid")
  status=0
  wait "$pid" || status=$?
  rm -f "$work/$name.pid"
  if [ $status -eq 0 ]; then
    runs=$(grep -a 'stat::number_of_executed_units' "$work/$name.log" | awk '{print $2}' || true)
    echo "-- $name: ${runs:-?} runs, no fault"
  else
    failed=1
    echo "-- $name: FAULT"
    grep -a -A 30 -E 'ERROR|runtime error|out of range|deadly signal' "$work/$name.log" | head -n 60 || true
    ls build-fuzz/artifacts/"$name"-* 2>/dev/null || true
  fi
done
exit $failed
