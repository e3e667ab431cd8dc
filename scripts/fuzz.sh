#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# and runs each for a bounded time from its seed corpus.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 15)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-15}"
build="$root/build-fuzz"

CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$build" -DHANDPAN_FUZZERS=ON -DHANDPAN_SANITIZE=ON \
  -DHANDPAN_BENCHMARKS=OFF -- fuzzers

declare -A corpus=(
  [PresetReadFuzz]=presets [TuningsReaderFuzz]=tunings [ChordSearchFuzz]=chords
  [StateFuzz]=state [PresetNumberFuzz]=numbers [ScalaScaleFuzz]=scala
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for target in "${!corpus[@]}"; do
  exe="$build/tests/fuzz/fuzz_$target"
  [ -x "$exe" ] || { echo "fuzz: $target was not built" >&2; status=1; continue; }
  # Work on a copy so that the committed seeds stay as they are.
  mkdir -p "$work/$target"
  cp -r "$root/tests/fuzz/corpus/${corpus[$target]}/." "$work/$target/" 2>/dev/null || true
  echo "== fuzzing $target for ${seconds}s"
  if ! ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      "$exe" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$work/$target-" "$work/$target" > "$work/$target.log" 2>&1; then
    echo "fuzz: $target found a problem:" >&2
    tail -40 "$work/$target.log" >&2
    mkdir -p "$root/build-fuzz/artifacts"
    cp "$work/$target-"* "$root/build-fuzz/artifacts/" 2>/dev/null || true
    status=1
  fi
  grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$work/$target.log" | tail -1 || true
done
exit $status
