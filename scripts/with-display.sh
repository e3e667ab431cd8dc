#!/usr/bin/env bash
# Runs a command with an X display: the caller's own, or a private Xvfb started for the command
# (always a private one under CI). Usage: scripts/with-display.sh COMMAND [ARGS...]
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  exec "$@"
fi
for _ in $(seq 20); do
  number=$(( 100 + RANDOM % 400 ))
  [ -e "/tmp/.X${number}-lock" ] || break
done
display=":$number"
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY="$display" "$@"
