#!/usr/bin/env bash
# Starts the built standalone application on a private X server and checks that it stays up.
# Usage: scripts/smoke-standalone.sh BUILD_DIR [SECONDS]
set -euo pipefail
dir="$1"; seconds="${2:-8}"
app="$dir/KelvoHandpan_artefacts/Release/Standalone/Kelvo Handpan"
[ -x "$app" ] || { echo "smoke: no standalone application at $app" >&2; exit 1; }

display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
home="$(mktemp -d)"
cleanup() { kill "${app_pid:-}" "$xvfb" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT
for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# A private home keeps the user's real settings, presets and tunings out of the check.
DISPLAY="$display" HOME="$home" "$app" >"$home/app.log" 2>&1 &
app_pid=$!
sleep "$seconds"
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "smoke: the standalone application exited early:" >&2
  cat "$home/app.log" >&2
  exit 1
fi
echo "smoke: the standalone application is up after ${seconds}s"
