#!/usr/bin/env bash
# The README guide's screenshots, taken of the real window under Xvfb:
#   guide_shots.sh PROGRAM OUT_DIR
# PROGRAM is the built executable (its Samples/ and pointers beside it); the
# program folder is copied to a temporary folder first, so the paths in the
# shots name no checkout. Writes guide-files.png, guide-results.png and
# guide-codepage.png (256 colours, to keep them small).
set -euo pipefail
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$(mkdir -p "$2" && cd "$2" && pwd)
work=$(mktemp -d /tmp/tessaly-guide.XXXXXX)
cleanup() {
  for p in ${app:-} ${xvfb:-}; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_FONT_DPI

program=$work/Tessaly
mkdir -p "$program"
cp -r "$exe" "$(dirname "$exe")/Samples" "$(dirname "$exe")/HAND-M.CUR" "$(dirname "$exe")/drag.ico" "$program/"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Quarnel" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# 58 pixels taller than the default: the file list and the search box share them.
printf '[General]\nWindowPlacement="0,0,1064,560,0"\n' >"$XDG_CONFIG_HOME/Quarnel/Tessaly.conf"
dy=58 half=29

LC_ALL=C.UTF-8 "$program/Tessaly" >"$work/app.log" 2>&1 &
app=$!
main=""
for _ in $(seq 100); do main=$(xdotool search --onlyvisible --name '^Tessaly$' 2>/dev/null | head -n 1) && [ -n "$main" ] && break; sleep 0.1; done
sleep 1
# Controls by their place in twips at 96 dpi (15 twips a pixel), moved down
# by their share of the extra height.
at() { xdotool mousemove --window "$main" $(( $1 / 15 )) $(( $2 / 15 + $3 )) click "${4:-1}"; sleep 0.6; }
shot() {  # shot NAME WIDTH HEIGHT: that much of the screen from the main window's corner
  eval "$(xdotool getwindowgeometry --shell "$main")"
  import -window root -crop "$2x$3+$X+$Y" +repage "$work/shot.png"
  convert "$work/shot.png" +dither -colors 256 "PNG8:$out/$1.png"
  echo "$1.png: $(stat -c %s "$out/$1.png") bytes"
}

at $((4080 + 1920)) $((3040 + 202)) $half   # "Load Sample/Example Files"
xdotool key Return; sleep 0.7                # "Open the sample folder?" No
at $((120 + 240 + 1000)) $((4815 + 300 + 127)) $half   # "Return Line Number Also"
at $((120 + 240 + 3000)) $((5580 + 300 + 200)) $half   # the search box
xdotool key ctrl+a                           # in place of the samples' phrase
for phrase in "Find this text" "Köln" "Café"; do
  xdotool type --delay 20 "$phrase"; xdotool key Return
done
xdotool type --delay 20 "no such phrase"
sleep 0.5
shot guide-files 1064 560

# At the default height from here on, so the windows beside it find room.
xdotool windowsize --sync "$main" 1064 502; sleep 0.5
dy=0
at $((120 + 3900)) $((7020 + 202)) $dy       # "Start Finding"
sleep 1.5; xdotool key Return; sleep 0.7     # "Done."
at $((8040 + 2000)) 480 0                    # the first result row
xdotool key Down; sleep 0.3
xdotool key F3; sleep 1                      # the hit pane
xdotool mousemove --window "$main" 700 60
xdotool key ctrl+r; sleep 1                  # "Phrase Summary..."
# "Files Without Hits...": the last entry of the result row's menu.
xdotool mousemove --window "$main" 700 60; sleep 0.3
xdotool key shift+F10; sleep 0.7
xdotool key Up Return; sleep 1
shot guide-results 1840 1000

# The file list's menu and its code pages, opened on the first row.
for w in $(xdotool search --onlyvisible --name 'Hit Lines|Phrase Summary|Files Without Hits' 2>/dev/null); do
  xdotool windowunmap "$w" 2>/dev/null || true
done
at 1500 500 0 3
xdotool key Up Up Right; sleep 0.7
shot guide-codepage 1064 502
