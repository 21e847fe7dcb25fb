#!/usr/bin/env bash
# Screenshots of the real window under Xvfb on a 1920 x 1080 screen: the
# default size, 1600 x 1000, maximised, and the default size at 144 dpi and
# at a device pixel ratio of 2. Each shows the sample files searched.
#   screenshots.sh PROGRAM OUT_DIR
# A window manager (openbox) is used when installed: it draws the frames and
# carries out the maximised state; without it that shot is left out.
set -euo pipefail
exe=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)
work=$(mktemp -d)
cleanup() {
  for p in ${app:-} ${wm:-} ${xvfb:-}; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_FONT_DPI

shot() {  # shot NAME PLACEMENT SCALE [ENV...]
  local name=$1 placement=$2 scale=$3
  shift 3
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -n 1 "$work/display")
  wm=""
  if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; sleep 1; fi
  export XDG_CONFIG_HOME=$work/config-$name XDG_RUNTIME_DIR=$work/runtime-$name
  mkdir -p "$XDG_CONFIG_HOME/Quarnel" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  [ -n "$placement" ] && printf '[General]\nWindowPlacement="%s"\n' "$placement" >"$XDG_CONFIG_HOME/Quarnel/Tessaly.conf"
  env "$@" "$exe" >"$work/app.log" 2>&1 &
  app=$!
  local main=""
  for _ in $(seq 100); do main=$(xdotool search --onlyvisible --name '^Tessaly$' 2>/dev/null | head -n 1) && [ -n "$main" ] && break; sleep 0.1; done
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # Buttons by their twips at 96 dpi, moved down by the extra height: the
  # buttons under the file list by its share (the search box takes half).
  local dy=$(( HEIGHT - 502 * scale / 100 ))
  local files=$(( dy - dy / 2 ))
  at() { xdotool mousemove --window "$main" $(( $1 * scale / 1500 )) $(( $2 * scale / 1500 + $3 )) click 1; sleep 1; }
  at $((4080 + 1920)) $((3040 + 202)) "$files"   # "Load Sample/Example Files"
  xdotool key Return; sleep 0.7          # "Open the sample folder?" No
  at $((120 + 3900)) $((7020 + 202)) "$dy"      # "Start Finding"
  sleep 1; xdotool key Return; sleep 0.7 # "Done."
  import -window root "$out/$name.png"
  echo "$name: client ${WIDTH}x${HEIGHT}"
  kill "$app" ${wm:-} "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  app="" wm="" xvfb=""
}

shot default-1064x502 "" 100
shot enlarged-1600x1000 "100,60,1600,1000,0" 100
command -v openbox >/dev/null && shot maximised-1920x1080 "100,60,1200,700,1" 100
shot dpi144 "" 150 QT_FONT_DPI=144
shot dpr2 "" 200 QT_SCALE_FACTOR=2
