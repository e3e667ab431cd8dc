#!/usr/bin/env bash
# Loads two factory sounds of the built VST3 in a headless Ardour 7 (ardour7-lua) and checks that
# Ardour takes each for a program load: its saved session names the program as the last preset,
# not changed since, and holds the program's values.
# Usage: tests/hosts/ardour-program-load.sh BUILD_DIR   (exits 77 where Ardour 7 is missing)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
bundle="$build/KelvoHandpan_artefacts/${HANDPAN_CONFIG:-Release}/VST3/Kelvo Handpan.vst3"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if ! command -v ardour7-lua >/dev/null || [ ! -x "$scanner" ]; then
  echo "Ardour 7 (ardour7-lua) is not installed"
  exit 77
fi
[ -d "$bundle" ] || { echo "no VST3 bundle at $bundle"; exit 1; }

work="$(mktemp -d)"
trap '[ -n "${HANDPAN_KEEP:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour lists a VST3 that it has recorded as found and that the scanner has described since: a
# first run (which cannot list it yet) records it.
HANDPAN_ARDOUR_SESSION="$work/discovery" ardour7-lua "$here/ardour-program-load.lua" >"$work/log" 2>&1 || true
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q "$HOME/.vst3/Kelvo Handpan.vst3"

export HANDPAN_ARDOUR_SESSION="$work/session"
ardour7-lua "$here/ardour-program-load.lua" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
grep -q "loaded Electric orbit" "$work/log" || { cat "$work/log"; exit 1; }

failures=0
# sound, a parameter it sets and that parameter's normalised value
check() {
  local file="$work/session/$1.ardour"
  grep -q "last-preset-label=\"$1\"" "$file" || { echo "$1: not Ardour's last preset"; failures=$((failures + 1)); }
  if ! grep -q 'parameter-changed-since-last-preset="0"' "$file"; then
    echo "$1: Ardour marks the program as changed after loading it"
    failures=$((failures + 1))
  fi
  local value
  value="$(grep -o "<Controllable[^>]*name=\"$2\"[^>]*>" "$file" | grep -o ' value="[^"]*"' | head -1 | cut -d'"' -f2)"
  awk -v v="$value" -v want="$3" 'BEGIN { exit (v != "" && v - want < 1e-4 && want - v < 1e-4) ? 0 : 1 }' ||
    { echo "$1: Ardour holds $2 $value instead of $3"; failures=$((failures + 1)); }
}
check "Moonlit hall" "Reverb Dry / Wet" 0.35
check "Electric orbit" "Drive Dry / Wet" 0.18
[ $failures -eq 0 ] || exit 1
echo "Ardour takes both programs for program loads"
