#!/usr/bin/env bash
# Side-by-side with FluidSynth, the open-source sample player users would otherwise pick: one
# dense, deterministic MIDI file (64 notes held at once for 60 s) rendered to 16-bit WAV at
# 48 kHz by both players on one core, effects off and with comparable effects on. CPU seconds
# (user + system) and peak memory come from /usr/bin/time -v; the table shows medians.
#
#   bench/compare-fluidsynth.sh [RUNS]        (default 5 runs of each command)
#
# Installs Debian's fluidsynth, fluid-soundfont-gm and time when missing: a benchmark only, never
# part of CI or the test command. HANDPAN_BENCH_BUILD chooses the build folder (default
# build-bench); HANDPAN_BENCH_CPU the core to pin to (default 0).
set -euo pipefail

runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HANDPAN_BENCH_BUILD:-$root/build-bench}
cpu=${HANDPAN_BENCH_CPU:-0}
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

missing=()
command -v fluidsynth > /dev/null || missing+=(fluidsynth)
[ -f "$soundfont" ] || missing+=(fluid-soundfont-gm)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
fi
cmake --build "$build" --target handpan-render handpan-bench-midi
render="$build/tools/render/handpan-render"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user"
"$build/tools/render/handpan-bench-midi" "$work/dense.mid" 60

pin=()
command -v taskset > /dev/null && pin=(taskset -c "$cpu")

# Both players release held notes at note-off, so both hold 64 notes (fluidsynth: 128 mono
# voices, as its stereo instruments take two per note).
fluid=(fluidsynth -ni -q -r 48000 -O s16 -T wav -o synth.polyphony=128 -o synth.cpu-cores=1)
ours=("$render" --quiet --user-data "$work/user" --bits 16 --tail 0 --set ring=off)
pages_off=(--set toneOn=off --set compOn=off --set driveOn=off --set modOn=off --set delayOn=off
  --set reverbOn=off --set limiterOn=off)
reverb_mod=(--set toneOn=off --set compOn=off --set driveOn=off --set delayOn=off --set limiterOn=off
  --set modOn=on --set modType=Chorus --set chorus=35 --set reverbOn=on --set reverb=25)

# measure LABEL COMMAND...: appends "cpu_seconds peak_kib" per run to $work/LABEL.
measure() {
  local label=$1
  shift
  for _ in $(seq "$runs"); do
    /usr/bin/time -v -o "$work/time.txt" "${pin[@]}" "$@" > /dev/null 2>&1
    awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
      END { printf "%.3f %d\n", u + s, m }' "$work/time.txt" >> "$work/$label"
  done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds_of() { awk '{ printf "%.2f", ($1 - 44) / (48000 * 4) }' <<< "$(stat -c %s "$1")"; }

echo "Rendering $work/dense.mid ($runs runs each, pinned to CPU $cpu)" >&2
measure fluid-off "${fluid[@]}" -R 0 -C 0 -F "$work/fluid-off.wav" "$soundfont" "$work/dense.mid"
measure fluid-fx "${fluid[@]}" -R 1 -C 1 -F "$work/fluid-fx.wav" "$soundfont" "$work/dense.mid"
measure ours-off "${ours[@]}" "${pages_off[@]}" "$work/dense.mid" "$work/ours-off.wav"
measure ours-fx "${ours[@]}" "${reverb_mod[@]}" "$work/dense.mid" "$work/ours-fx.wav"

bank=$("${ours[@]}" "${pages_off[@]}" --stats "$work/dense.mid" "$work/stats.wav" | sed -n 's/.*sample bank \([0-9.]*\) MiB.*/\1/p')
sf2=$(awk '{ printf "%.1f", $1 / 1048576 }' <<< "$(stat -c %s "$soundfont")")

row() {
  local label=$1 player=$2 wav=$3 data=$4
  local cpu_s rss_kib audio
  cpu_s=$(cut -d' ' -f1 "$work/$label" | median)
  rss_kib=$(cut -d' ' -f2 "$work/$label" | median)
  audio=$(seconds_of "$wav")
  printf "| %s | %s | %.2f | %.1f x | %.1f | %s |\n" "$5" "$player" "$cpu_s" \
    "$(awk -v a="$audio" -v c="$cpu_s" 'BEGIN { print a / c }')" "$(awk -v k="$rss_kib" 'BEGIN { print k / 1024 }')" "$data"
}

ratio() {
  awk -v o="$(cut -d' ' -f1 "$work/$1" | median)" -v f="$(cut -d' ' -f1 "$work/$2" | median)" 'BEGIN { printf "%.2f", o / f }'
}

echo
echo "| effects | player | CPU s (median) | x real time | peak RSS MiB | sample data MiB |"
echo "| --- | --- | ---: | ---: | ---: | ---: |"
row fluid-off "fluidsynth $(fluidsynth --version | sed -n 's/.*version \([0-9.]*\).*/\1/p' | head -1)" "$work/fluid-off.wav" "$sf2 (sf2 file)" "off"
row ours-off "handpan-render" "$work/ours-off.wav" "$bank (decoded)" "off"
row fluid-fx "fluidsynth" "$work/fluid-fx.wav" "$sf2 (sf2 file)" "reverb + chorus"
row ours-fx "handpan-render" "$work/ours-fx.wav" "$bank (decoded)" "reverb + mod"
echo
echo "CPU ratio handpan / fluidsynth: effects off $(ratio ours-off fluid-off), with effects $(ratio ours-fx fluid-fx)"
echo "Rendered audio: fluidsynth $(seconds_of "$work/fluid-off.wav") s, handpan-render $(seconds_of "$work/ours-off.wav") s"
