#!/usr/bin/env bash
# Sets up the machine, builds the standalone instrument and starts it. Without a display it starts
# a private X server (Xvfb) first, so the application also runs on a machine with no desktop.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -- KelvoHandpan_Standalone
app="$root/build/KelvoHandpan_artefacts/Release/Standalone/Kelvo Handpan"

if [ -z "${DISPLAY:-}" ]; then
  display=":77"
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  echo "No display found: running on the private X server $DISPLAY"
fi
"$app" "$@"
