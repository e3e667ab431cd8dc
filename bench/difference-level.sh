#!/usr/bin/env bash
# How far a change moved the sound: renders the same dense MIDI file with a reference
# handpan-render (for example one built from an older commit) and with this tree's, as 32-bit float
# WAV, in several effect configurations, and prints the peak and RMS level of the difference in dB
# relative to full scale. Changes meant to be inaudible (faster arithmetic) stay below -90 dBFS.
#
#   bench/difference-level.sh REFERENCE_HANDPAN_RENDER [SECONDS]     (default 20 s of MIDI)
#
# HANDPAN_BENCH_BUILD chooses the build folder of this tree (default build-bench, configured when
# missing). Needs sox.
set -euo pipefail

reference=${1:?usage: difference-level.sh REFERENCE_HANDPAN_RENDER [SECONDS]}
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HANDPAN_BENCH_BUILD:-$root/build-bench}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
fi
cmake --build "$build" --target handpan-render handpan-bench-midi > /dev/null
current="$build/tools/render/handpan-render"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user"
"$build/tools/render/handpan-bench-midi" "$work/dense.mid" "$seconds"

common=(--quiet --user-data "$work/user" --bits 32 --tail 2 --set ring=off)
all_on=(--set toneOn=on --set compOn=on --set driveOn=on --set modOn=on --set delayOn=on --set reverbOn=on
  --set limiterOn=on)
all_wet=("${all_on[@]}" --set toneMix=100 --set compress=100 --set driveMix=100 --set chorus=100 --set delay=100
  --set reverb=100 --set fxMix=100)

configurations=(
  "effects off|--set toneOn=off --set compOn=off --set driveOn=off --set modOn=off --set delayOn=off --set reverbOn=off --set limiterOn=off"
  "factory sound 1|"
  "reverb + chorus|--set toneOn=off --set compOn=off --set driveOn=off --set delayOn=off --set limiterOn=off --set modOn=on --set modType=Chorus --set chorus=35 --set reverbOn=on --set reverb=25"
  "every stage wet, warm, chorus, room|${all_wet[*]}"
  "every stage wet, overdrive, flanger, hall|${all_wet[*]} --set driveType=Overdrive --set modType=Flanger --set reverbType=Hall"
  "every stage wet, fuzz, phaser, plate|${all_wet[*]} --set driveType=Fuzz --set modType=Phaser --set reverbType=Plate --set driveBias=60"
)

# sox's "stats" prints levels in dB ("-inf" for digital silence).
levels() { sox -V1 "$1" -n stats 2>&1 | awk '/^Pk lev dB/ { p = $4 } /^RMS lev dB/ { r = $4 } END { print p, r }'; }

echo "| configuration | peak difference dBFS | RMS difference dBFS | peak of the reference dBFS |"
echo "| --- | ---: | ---: | ---: |"
for entry in "${configurations[@]}"; do
  name=${entry%%|*}
  read -r -a options <<< "${entry#*|}"
  "$reference" "${common[@]}" "${options[@]}" "$work/dense.mid" "$work/reference.wav"
  "$current" "${common[@]}" "${options[@]}" "$work/dense.mid" "$work/current.wav"
  sox -V1 -m -v 1 "$work/current.wav" -v -1 "$work/reference.wav" -e floating-point "$work/difference.wav"
  read -r peak rms <<< "$(levels "$work/difference.wav")"
  read -r reference_peak _ <<< "$(levels "$work/reference.wav")"
  echo "| $name | $peak | $rms | $reference_peak |"
done
