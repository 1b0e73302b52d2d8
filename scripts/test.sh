#!/usr/bin/env bash
# The whole test run: set-up, build, tests, the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded parts' tests
# under ThreadSanitizer, then every fuzz target for a few seconds over its seed
# corpus. Benchmarks are built, never run here.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/setup.sh
bash scripts/check_layers.sh

jobs=$(nproc)
fuzz_seconds=${VUSK_FUZZ_SECONDS:-5}
export QT_QPA_PLATFORM=offscreen

echo "== build (release, as users and benchmarks build it)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUSK_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

echo "== tests under ASan and UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVUSK_SANITIZE=ON -DVUSK_BENCH=OFF -DVUSK_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600

echo "== transport, framework and table server tests under TSan"
# Only the test programs of the parts that run threads are built here; the
# labels pick their tests. scripts/tsan.supp names Qt, glib and the font libraries, never our code.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVUSK_TSAN=ON -DVUSK_BENCH=OFF -DVUSK_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target test_support test_transport test_framework test_tableserver
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$top/scripts/tsan.supp" \
  ctest --test-dir build-tsan -j "$jobs" -L '^(support|transport|framework|tableserver)$' \
  --no-tests=error --output-on-failure --timeout 600
# A whole client round under TSan (two clients, their fake lobbies, the table server): separate programs, so
# each writes its reports, if any, into one folder that must stay empty.
cmake --build build-tsan -j "$jobs" --target test_game vusk fakelobby vusk_tableserver_run
# The test program's own status is taken, not left to set -e: TSan makes it fail on a report of its own, and
# the reports must be shown first. The round must have run and passed: a filter that names no test passes.
tsan_logs=$(mktemp -d)
round_rc=0
TSAN_OPTIONS="second_deadlock_stack=1:suppressions=$top/scripts/tsan.supp:log_path=$tsan_logs/report" \
  QT_QPA_PLATFORM=offscreen timeout 600 build-tsan/tests/game/test_game \
  --gtest_filter='RoundTest.TwoPeopleAtOneTableAskAndGrantLeaveAndFinishTheRound' 2>&1 |
  tee "$tsan_logs/round.log" || round_rc=$?
if compgen -G "$tsan_logs/report*" >/dev/null; then
  cat "$tsan_logs"/report*
  echo "ThreadSanitizer reported a whole round's race"
  exit 1
fi
if [ "$round_rc" != 0 ] || ! grep -qF '[  PASSED  ] 1 test.' "$tsan_logs/round.log"; then
  echo "the whole round under TSan did not run and pass (status $round_rc)"
  exit 1
fi
rm -rf "$tsan_logs"

VUSK_FUZZ_SECONDS="$fuzz_seconds" bash scripts/fuzz.sh
echo "== all green"
