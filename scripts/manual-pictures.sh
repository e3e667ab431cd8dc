#!/usr/bin/env bash
# Paints the manual's pictures of the editor's panels, at scale 1, from a fresh instrument.
# Usage: scripts/manual-pictures.sh BUILD_DIR [OUT_DIR]   (OUT_DIR defaults to docs/manual)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?Usage: manual-pictures.sh BUILD_DIR [OUT_DIR]}"
out="${2:-$root/docs/manual}"
snapshot="$build/tools/snapshot/handpan-snapshot"
[ -x "$snapshot" ] || { echo "$snapshot is not built"; exit 1; }
mkdir -p "$out"

# name | snapshot options
pictures=(
  "window|"
  "pan|--component handpan-surface --strike 0 --strike 3 --after 40"
  "keyboard|--component midi-keyboard --note 60 --note 62 --note 65"
  "performance|--component performance-card"
  "chord-library|--component chord-library"
  "tunings|--click tuning-tab --component performance-card"
  "effects|--component effects"
  "presets|--component preset-bar"
  "about|--click open-about --component instrument-about"
)

for entry in "${pictures[@]}"; do
  name="${entry%%|*}"
  read -r -a options <<< "${entry#*|}"
  bash "$root/scripts/with-display.sh" "$snapshot" --out "$out/$name.png" "${options[@]}" >/dev/null
done
echo "${#pictures[@]} pictures in $out"
