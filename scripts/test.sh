#!/usr/bin/env bash
# The whole test run: set-up, build, tests, the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target
# for a few seconds over its seed corpus. Benchmarks are built, never run here.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/setup.sh
bash scripts/check_layers.sh

jobs=$(nproc)
fuzz_seconds=${VUSK_FUZZ_SECONDS:-5}
export QT_QPA_PLATFORM=offscreen

echo "== build (release, as users and benchmarks build it)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

echo "== tests under ASan and UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVUSK_SANITIZE=ON -DVUSK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600

VUSK_FUZZ_SECONDS="$fuzz_seconds" bash scripts/fuzz.sh
echo "== all green"
