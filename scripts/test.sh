#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite: the release build, the same
# tests built with AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency tests under
# ThreadSanitizer, and a short run of every fuzz target. Tests run on a private X server (Xvfb), so
# the editor tests drive real windows.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${HANDPAN_JOBS:-$(nproc)}"

bash "$root/scripts/setup.sh"

echo "== house rules: include floors and formatting"
bash "$root/scripts/check-includes.sh"

echo "== release build and tests"
bash "$root/scripts/build.sh" "$root/build"
bash "$root/scripts/with-display.sh" ctest --test-dir "$root/build" -j "$jobs" --output-on-failure --timeout 900
bash "$root/scripts/smoke-standalone.sh" "$root/build"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
bash "$root/scripts/build.sh" "$root/build-sanitize" -DHANDPAN_SANITIZE=ON -DHANDPAN_BENCHMARKS=OFF \
  -- handpan_tests
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  bash "$root/scripts/with-display.sh" ctest --test-dir "$root/build-sanitize" -j "$jobs" --output-on-failure --timeout 1800

echo "== concurrency tests under ThreadSanitizer"
bash "$root/scripts/build.sh" "$root/build-tsan" -DHANDPAN_TSAN=ON -DHANDPAN_BENCHMARKS=OFF -- handpan_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  bash "$root/scripts/with-display.sh" ctest --test-dir "$root/build-tsan" -j "$jobs" --output-on-failure --timeout 1800 -R '^Concurrency\.'

echo "== fuzz targets, ${HANDPAN_FUZZ_SECONDS:-10} s each"
bash "$root/scripts/fuzz.sh" "${HANDPAN_FUZZ_SECONDS:-10}"
