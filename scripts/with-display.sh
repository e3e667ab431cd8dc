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
# -noreset keeps the atoms interned below after their client leaves.
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# The framework looks these window-manager atoms up without creating them and then uses them on
# every window; a bare server without a window manager has none, so the first window would end
# the process with BadAtom. Setting and removing a root property creates each one.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
  _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
  _NET_WM_STATE_HIDDEN _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS; do
  DISPLAY="$display" xprop -root -f "$atom" 8s -set "$atom" x
  DISPLAY="$display" xprop -root -remove "$atom"
done
DISPLAY="$display" "$@"
