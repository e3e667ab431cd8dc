#!/usr/bin/env bash
# Runs every benchmark of a Release build, one thread each, and prints one table.
#
#   bench/run-all.sh [google-benchmark options, e.g. --benchmark_filter=Instrument]
#
# HANDPAN_BENCH_BUILD chooses the build folder (default build-bench, configured when missing);
# HANDPAN_BENCH_CPU pins the runs to one CPU core when set (taskset).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${HANDPAN_BENCH_BUILD:-$root/build-bench}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
fi
cmake --build "$build" --target benchmarks

pin=()
if [ -n "${HANDPAN_BENCH_CPU:-}" ] && command -v taskset > /dev/null; then
  pin=(taskset -c "$HANDPAN_BENCH_CPU")
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  echo "running $name" >&2
  "${pin[@]}" "$exe" --benchmark_format=json --benchmark_out_format=json \
    --benchmark_out="$results/$name.json" "$@" > /dev/null || echo "$name failed" >&2
done

echo
echo "| benchmark | CPU time per iteration | real-time factor | counters |"
echo "| --- | ---: | ---: | --- |"
if command -v jq > /dev/null; then
  for file in "$results"/*.json; do
    [ -s "$file" ] || continue
    jq -r '
      # Three significant digits, in plain or scientific notation as the size asks.
      def sig3: if type != "number" or . == 0 then .
        else (fabs | log10 | floor) as $e
          | if $e >= 3 or $e < -2 then "\(. / pow(10; $e) * 100 | round / 100)e\($e)"
            else (pow(10; 2 - $e)) as $p | (. * $p | round / $p) end end;
      .benchmarks[]
      # Repeated benchmarks report only aggregates: their median row stands for them.
      | select(.run_type == "iteration" or (.run_type == "aggregate" and .aggregate_name == "median"))
      | . as $b
      | ([ to_entries[] | select(.key as $k | ["name","family_index","per_family_instance_index","run_name","run_type",
          "repetitions","repetition_index","threads","iterations","real_time","cpu_time","time_unit",
          "realtime_factor","error_occurred","error_message","aggregate_name","aggregate_unit"] | index($k) | not)
         | "\(.key)=\(.value | sig3)" ] | join(" ")) as $counters
      | "| \($b.name) | \($b.cpu_time | sig3) \($b.time_unit) | " +
        (if $b.realtime_factor then "\($b.realtime_factor | sig3) x" else "" end) +
        " | " + (if $b.error_occurred then "error: \($b.error_message)" else $counters end) + " |"' "$file" || echo "($file could not be read)" >&2
  done
else
  echo "(jq is not installed: raw results follow)"
  cat "$results"/*.json
fi
