#!/usr/bin/env bash
# Plays the real standalone application through real X events on a private X server: a click on a
# tone field and the "d" key must light their fields and move the master meter; the window must
# keep the design's proportion after a resize and tell the window manager its sizes; Escape or a click beside "Find chord" must give
# the keys back to the fields; closing it while a key is held must end the
# program cleanly; the next start must come back at the same size with the same audio device; a
# damaged settings file must be set aside with a message while the application starts.
# Usage: tests/e2e/standalone-e2e.sh BUILD_DIR   (pictures are kept in $HANDPAN_E2E_SHOTS if set)
set -euo pipefail
dir="$1"
app="$dir/KelvoHandpan_artefacts/Release/Standalone/Kelvo Handpan"
[ -x "$app" ] || { echo "e2e: no standalone application at $app" >&2; exit 1; }

for _ in $(seq 20); do
  number=$(( 500 + RANDOM % 400 ))
  [ -e "/tmp/.X${number}-lock" ] || break
done
export DISPLAY=":$number"
Xvfb "$DISPLAY" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
home="$(mktemp -d)"
shots="${HANDPAN_E2E_SHOTS:-$home/shots}"
mkdir -p "$shots"
app_pid=""
cleanup() {
  xdotool keyup k d 2>/dev/null || true
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "e2e: $*" >&2; [ -f "$home/app.log" ] && cat "$home/app.log" >&2; exit 1; }

start_app() {
  HOME="$home" "$app" "$@" >"$home/app.log" 2>&1 &
  app_pid=$!
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --name '^Kelvo Handpan$' 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the application exited at start"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window appeared"
  sleep 2 # the first frames and the first audio blocks
  read_geometry
}

read_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

shot() { import -window root "$shots/$1.png"; }

# Mean brightness (0..1) of a rectangle of a picture, in screen pixels.
brightness() { convert "$shots/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace gray -format '%[fx:mean]' info:; }
# The number of pixels of one colour in a rectangle.
count_colour() {
  convert "$shots/$1.png" -crop "$4x$5+$2+$3" +repage txt:- | grep -ci "#$6" || true
}
brighter() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b > a + 0.004) }'; }
# The number of pixels that differ visibly between two pictures within a rectangle.
changed() {
  convert "$shots/$1.png" -crop "$4x$5+$2+$3" +repage "$home/a.png"
  convert "$shots/$6.png" -crop "$4x$5+$2+$3" +repage "$home/b.png"
  compare -metric AE -fuzz 2% "$home/a.png" "$home/b.png" null: 2>&1 | cut -d' ' -f1 || true
}

# ---- first start: a screen with room for the whole design at its own size
start_app --null-audio
# The window frame: a border on every side and the title bar above the editor.
border=$(( (win_w - 1180) / 2 ))
title=$(( win_h - 960 - 2 * border ))
[ "$border" -ge 0 ] && [ "$title" -gt 0 ] && [ "$title" -lt 60 ] \
  || fail "the window ($win_w x $win_h) does not hold the 1180 x 960 design"
ex=$(( win_x + border )) ey=$(( win_y + border + title ))  # the editor's top-left on screen
echo "e2e: window $win_w x $win_h at $win_x,$win_y; editor at $ex,$ey"

shot before
[ "$(count_colour before $((ex + 1087)) $((ey + 65)) 61 1 dfb67d)" -eq 0 ] || fail "the meter shows a level before any strike"

# Field 1 (S) by mouse, then field 2 by the "d" key, held while the picture is taken.
xdotool mousemove $((ex + 24 + 228)) $((ey + 105 + 448)) click 1
xdotool mousemove $((ex + 100)) $((ey + 60)) # onto the title, so that no field shows the hover outline
sleep 0.15
shot clicked
xdotool keydown d
sleep 0.25
shot struck
xdotool keyup d

# Each field's ellipse with its rim (design coordinates of the pan surface: centre and size). A
# glowing field gains a gold outline and a faint gold fill: hundreds of pixels change.
field1="$((ex + 24 + 228 - 64)) $((ey + 105 + 448 - 52)) 128 104"
field2="$((ex + 24 + 393 - 64)) $((ey + 105 + 447 - 52)) 128 104"
field7="$((ex + 24 + 250 - 64)) $((ey + 105 + 127 - 52)) 128 104"
for field in "1:$field1:clicked" "2:$field2:struck"; do
  IFS=: read -r name rect picture <<<"$field"
  pixels="$(changed before $rect "$picture")"
  [ "$pixels" -gt 150 ] || fail "field $name does not glow ($pixels pixels changed)"
done
pixels="$(changed before $field7 struck)"
[ "$pixels" -lt 20 ] || fail "field 7 changed ($pixels pixels) although nobody struck it"
bar="$(count_colour struck $((ex + 1087)) $((ey + 65)) 61 1 dfb67d)"
[ "$bar" -gt 0 ] || fail "the master meter still shows -inf after two strikes"
echo "e2e: fields 1 and 2 glow, the meter bar is $bar pixels"

# ---- typing in "Find chord" stays in the box; Escape, or a click beside it, gives the keys back
search_x=$((ex + 24 + 824 + 145)) search_y=$((ey + 705 + 11 + 13))
for away in escape click; do
  xdotool mousemove "$search_x" "$search_y" click 1
  sleep 0.2
  xdotool keydown k
  sleep 0.25
  shot "typing-$away"
  xdotool keyup k
  pixels="$(changed before $field7 "typing-$away")"
  [ "$pixels" -lt 20 ] || fail "K typed into Find chord struck field 7 ($pixels pixels changed)"
  if [ "$away" = escape ]; then
    xdotool key Escape
  else
    xdotool mousemove $((ex + 660)) $((ey + 400)) click 1 # between the pan and the cards
  fi
  sleep 0.2
  xdotool mousemove $((ex + 100)) $((ey + 60))
  sleep 1.5 # the last strikes fade
  xdotool keydown k
  sleep 0.25
  shot "keys-after-$away"
  xdotool keyup k
  pixels="$(changed before $field7 "keys-after-$away")"
  [ "$pixels" -gt 150 ] || fail "after leaving Find chord by $away, K does not strike field 7 ($pixels pixels)"
done
echo "e2e: Escape and a click beside Find chord give the keys back to the fields"

# ---- the smallest window, then a wider one that letter-boxes the design
xdotool windowsize "$window" $((885 + 2 * border)) $((720 + title + 2 * border))
sleep 1
read_geometry
shot smallest
[ "$win_w" -eq $((885 + 2 * border)) ] && [ "$win_h" -eq $((720 + title + 2 * border)) ] \
  || fail "the window is $win_w x $win_h after asking for an 885 x 720 editor"

# The window manager learns the smallest and largest size and the design's proportion.
hints="$(xprop -id "$window" WM_NORMAL_HINTS)"
echo "$hints" | grep -q "minimum size: $((885 + 2 * border)) by $((720 + title + 2 * border))" \
  || fail "the window does not announce its minimum size: $hints"
echo "$hints" | grep -q "maximum size: $((1770 + 2 * border)) by $((1440 + title + 2 * border))" \
  || fail "the window does not announce its maximum size: $hints"
echo "$hints" | grep -q "minimum aspect ratio: 1180/960" || fail "the window does not announce its proportion: $hints"

# A wider window (as a window manager that ignores the proportion would make it) scales the design
# to the new width instead of opening empty bands beside it.
xdotool windowsize "$window" $((1300 + 2 * border)) $((720 + title + 2 * border))
sleep 1
read_geometry
shot widened
ex=$(( win_x + border )) ey=$(( win_y + border + title ))
editor_w=$(( win_w - 2 * border )) editor_h=$(( win_h - title - 2 * border ))
[ "$editor_w" -eq 1300 ] && [ "$editor_h" -ge 1057 ] && [ "$editor_h" -le 1059 ] \
  || fail "a 1300 pixel wide window holds an editor of $editor_w x $editor_h instead of 1300 x 1058"
# The header's gradient starts at the design's top-left corner: a band would show the letter-box
# colour there.
[ "$(count_colour widened "$ex" $((ey + 3)) 40 1 10191c)" -eq 0 ] \
  || fail "a letter-box band opened beside the design"
echo "e2e: 885 x 720 holds; a 1300 pixel wide window shows the design at 1300 x $editor_h without bands"

# ---- close with the window's own close button while "k" is held
xdotool mousemove $((ex + 400)) $((ey + 300))
xdotool keydown k
sleep 0.2
xdotool mousemove $((win_x + win_w - border - title / 2 - 2)) $((win_y + border + title / 2)) click 1
status=0
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the application is still running 10 s after its close button"
wait "$app_pid" || status=$?
app_pid=""
xdotool keyup k
[ "$status" -eq 0 ] || fail "the application exited with status $status"
! grep -qiE 'assert|segmentation|abort|leak' "$home/app.log" || fail "the application reported a problem"
echo "e2e: closed while a key was held, exit status 0"

# ---- second start: the size and the silent device come back
settings="$home/.config/Kelvo Handpan.settings"
[ -f "$settings" ] || fail "no settings were saved at $settings"
grep -q 'No sound card' "$settings" || fail "the audio device was not remembered"
start_app
shot reopened
[ "$win_w" -eq $((1300 + 2 * border)) ] && [ "$win_h" -eq $((editor_h + title + 2 * border)) ] \
  || fail "the window came back at $win_w x $win_h instead of its last size"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
echo "e2e: the second start has the last size and the silent output"

# ---- third start with a damaged tunings file: reported with its place, answered from the keyboard
wait_for_window() { # name pattern; prints the window id
  local found=""
  for _ in $(seq 100); do
    found="$(xdotool search --name "$1" 2>/dev/null | head -1 || true)"
    [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}
# A key typed into a dialog, which holds the keyboard focus as soon as it shows.
answer() { xdotool windowfocus "$1" 2>/dev/null || true; sleep 0.2; xdotool key "$2"; }
gone() { for _ in $(seq 50); do xdotool search --name "$1" >/dev/null 2>&1 || return 0; sleep 0.1; done; return 1; }
tunings="$home/.config/Kelvo Audio/Kelvo Handpan/tunings.json"
mkdir -p "$(dirname "$tunings")"
printf '[ { "name": "Broken", "notes": [ 1, 2 ] } ]' >"$tunings"
start_app --null-audio
warning="$(wait_for_window '^Custom tunings were not loaded$')"
[ -n "$warning" ] || fail "a damaged tunings file was not reported at start"
shot tunings-warning
answer "$warning" Return
gone '^Custom tunings were not loaded$' || fail "Return did not close the tunings warning"
echo "e2e: the damaged tunings file is reported at start and Return closes the report"

# ---- "Reset to default state" asks first, Escape keeps everything, and the reset keeps the size
read_geometry
before_w=$win_w before_h=$win_h
ask_reset() {
  xdotool mousemove $((win_x + border + 30)) $((win_y + border + title / 2)) click 1
  sleep 0.5
  xdotool key Up Return # the menu from the keyboard: Up reaches its last item
  question="$(wait_for_window '^Reset to default state\?$')"
  [ -n "$question" ] || fail "Reset to default state did not ask first"
}
ask_reset
shot reset-question
answer "$question" Escape
gone '^Reset to default state\?$' || fail "Escape did not close the reset question"
ask_reset
answer "$question" Return
gone '^Reset to default state\?$' || fail "Return did not answer the reset question"
sleep 1
read_geometry
shot reset-done
[ "$win_w" -eq "$before_w" ] && [ "$win_h" -eq "$before_h" ] \
  || fail "the reset changed the window from $before_w x $before_h to $win_w x $win_h"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
echo "e2e: the reset asks first and keeps the window at $win_w x $win_h"

# ---- a damaged settings file (40,000 levels of XML) is set aside, and the application starts
{ printf '<PROPERTIES>'; printf '<a>%.0s' $(seq 40000); } >"$settings"
start_app --null-audio
[ -f "$settings.refused" ] || fail "the damaged settings file was not moved aside"
grep -q "moved to $settings.refused" "$home/app.log" || fail "no message about the damaged settings file"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
echo "e2e: a damaged settings file is set aside with a message; all checks passed"
