#!/usr/bin/env bash
# The phrase summary with a phrase opened to its files, under Xvfb: the
# sample files searched for five phrases with line numbers, "Phrase
# Summary..." (Ctrl+R), the first found phrase opened; the summary window
# alone is saved (docs/phrase-summary.png).
#   summary_screenshot.sh PROGRAM OUT.png
set -euo pipefail
exe=$1
out=$2
work=$(mktemp -d)
cleanup() {
  for p in ${app:-} ${wm:-} ${xvfb:-}; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_FONT_DPI
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
wm=""
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; sleep 1; fi
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Quarnel" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Line numbers on from the start.
printf '[General]\nCheck1=1\n' >"$XDG_CONFIG_HOME/Quarnel/Tessaly.conf"
"$exe" >"$work/app.log" 2>&1 &
app=$!
main=""
for _ in $(seq 100); do main=$(xdotool search --onlyvisible --name '^Tessaly$' 2>/dev/null | head -n 1) && [ -n "$main" ] && break; sleep 0.1; done
sleep 1
eval "$(xdotool getwindowgeometry --shell "$main")"
dy=$(( HEIGHT - 502 ))
at() { xdotool mousemove --window "$main" $(( $1 / 15 )) $(( $2 / 15 + dy )) click 1; sleep 1; }
at $((4080 + 1920)) $((3040 + 202))   # "Load Sample/Example Files"
xdotool key Return; sleep 0.7          # "Open the sample folder?" No
at $((120 + 240 + 3660)) $((5580 + 300 + 440))  # the search box
xdotool key ctrl+a BackSpace
for phrase in "Find this text" "Müller" "Ελληνικά" "sample" "Nothing to find" "Zürich"; do
  xdotool type --delay 30 "$phrase"; xdotool key Return
done
xdotool key BackSpace
at $((120 + 3900)) $((7020 + 202))    # "Start Finding"
sleep 3
# "Done.": its box is the window named like the main one that is not it.
for w in $(xdotool search --onlyvisible --name '^Tessaly$' 2>/dev/null || true); do
  [ "$w" = "$main" ] && continue
  eval "$(xdotool getwindowgeometry --shell "$w" | sed 's/^/BOX_/')"
  # its OK button: centred, near the bottom
  xdotool mousemove --window "$w" $(( BOX_WIDTH / 2 )) $(( BOX_HEIGHT - 18 )) click 1; sleep 0.7
done
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool mousemove --window "$main" $(( 7980 / 15 )) $(( 3000 / 15 )) click 1; sleep 0.5  # between the lists: no control
xdotool key ctrl+r; sleep 1.5
summary=$(xdotool search --onlyvisible --name '^Phrase Summary$' 2>/dev/null | head -n 1 || true)
if [ -z "$summary" ]; then import -window root "$out"; echo "no summary window; the screen is in $out" >&2; exit 1; fi
xdotool windowfocus --sync "$summary" 2>/dev/null || true
xdotool windowmove "$summary" 40 40; sleep 0.5
# The first phrase found (below the two found nowhere), opened.
xdotool mousemove --window "$summary" 120 110 click 1; sleep 0.3
xdotool key Home Down Down Right; sleep 0.3
xdotool key Down Down Down Down Down Down Right; sleep 0.5
xdotool mousemove 1800 1000; sleep 0.5
import -window "$summary" "$out"
echo "saved $out"
