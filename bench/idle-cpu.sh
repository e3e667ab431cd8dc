#!/usr/bin/env bash
# What the standalone application costs while nobody plays: it starts with the silent output on a
# private X server, waits for the window to settle, then reads the process's and each thread's CPU
# time from /proc over a measuring period and prints them as a percentage of one core.
# Usage: bench/idle-cpu.sh BUILD_DIR [SECONDS]   (default 20 s)
set -euo pipefail
dir="$1"
seconds="${2:-20}"
app="$dir/KelvoHandpan_artefacts/Release/Standalone/Kelvo Handpan"
[ -x "$app" ] || { echo "idle-cpu: no standalone application at $app" >&2; exit 1; }

for _ in $(seq 20); do
  number=$(( 500 + RANDOM % 400 ))
  [ -e "/tmp/.X${number}-lock" ] || break
done
export DISPLAY=":$number"
Xvfb "$DISPLAY" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
home="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

HOME="$home" "$app" --null-audio >/dev/null 2>&1 &
pid=$!
sleep 6 # the window, the first frames and the first audio blocks

# User plus system clock ticks of a /proc stat file; the name in brackets may hold spaces.
ticks() { sed 's/.*) //' "$1" | awk '{ print $12 + $13 }'; }
declare -A before
for task in /proc/$pid/task/*; do before[${task##*/}]=$(ticks "$task/stat"); done
start_ticks=$(ticks /proc/$pid/stat)
start=$(date +%s.%N)
sleep "$seconds"
end=$(date +%s.%N)
end_ticks=$(ticks /proc/$pid/stat)

hz=$(getconf CLK_TCK)
percent() { awk -v t="$1" -v hz="$hz" -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", 100 * t / hz / (b - a) }'; }
echo "idle-cpu: the standalone with its editor open, nothing playing, over ${seconds} s:"
echo "  process          $(percent $((end_ticks - start_ticks))) % of one core"
for task in /proc/$pid/task/*; do
  id=${task##*/}
  echo "  $(printf '%-16s' "$(cat "$task/comm")") $(percent $(( $(ticks "$task/stat") - ${before[$id]:-0} ))) %"
done
