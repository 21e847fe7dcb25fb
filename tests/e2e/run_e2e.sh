#!/usr/bin/env bash
# End to end: installs Tessaly into a temporary prefix, starts it under Xvfb
# as a user would (with Qt's own command-line options given, which it must
# ignore) and drives it with real input events: load a list file
# through the dialog, tick "Return Line Number Also", type a phrase, press
# "Start Finding", wait for "Done.", save the results through the save
# dialog, and compare the saved file with the expected paths. Then, started
# again under LANG=ru_RU.UTF-8: a Windows-1251 file found by its Cyrillic
# phrase, and Windows-1252 picked in the file list's right-click menu,
# stored, and used by the next search. Last, enlarge the window, end the
# program, start it again and check that it comes back at the size it was
# given. In between, the traps of a new user's first hour: a pasted column's
# final line break (asked about, No leaves the empty phrase out), a UTF-16
# list from PowerShell naming missing files (its paths load; after three
# error boxes one question), and a folder scan of several extensions.
#   run_e2e.sh BUILD_DIR [SCREENSHOT.png]
set -euo pipefail
build=$(cd "$1" && pwd)
shot=${2:-$build/e2e-window.png}
work=$(mktemp -d)
prefix=$work/prefix
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
exe=$(find "$prefix" -type f -name Tessaly -perm -u+x | head -n 1)
[ -x "$exe" ] || { echo "installed program not found"; exit 1; }

# The files to search and the list that names them.
data=$work/data
mkdir -p "$data/sub dir"
printf 'first line\r\nthe needle is here\r\nlast\r\n' > "$data/a.txt"
printf 'nothing to see\n' > "$data/b.txt"
printf 'Needle at the top\nmiddle\nand NEEDLE again\n' > "$data/sub dir/c.txt"
printf '%s\r\n' "$data/a.txt" "$data/b.txt" "$data/sub dir/c.txt" > "$data/list.txt"
out=$work/results.txt
printf '%s\r\n' "$data/a.txt" "$data/sub dir/c.txt" "$data/sub dir/c.txt" > "$work/expected.txt"

# Xvfb picks a free display itself and tells which (-displayfd).
start_xvfb() {
  rm -f "$work/display"
  # -noreset: the server must not reset when the first run's program quits,
  # or the next one can find no display while it does.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -n 1 "$work/display")
  for _ in $(seq 300); do xdotool getdisplaygeometry >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1
}

export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM  # a real X session, whatever the caller's tests use

# Windows titled "Tessaly": the main window, and each message box (AppTitle).
tessaly_windows() { xdotool search --onlyvisible --name '^Tessaly$' 2>/dev/null | wc -l; }
wait_for() {  # wait_for CONDITION-COMMAND... (up to 30 s)
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  echo "timed out waiting for: $*"; cat "$work/app.log"
  import -window root "$build/e2e-timeout.png" 2>/dev/null || true
  exit 1
}
boxes_open() { [ "$(tessaly_windows)" -ge "$1" ]; }
dialog_open() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
dialog_closed() { ! dialog_open "$1"; }
# enter_in_dialog TITLE TEXT: types TEXT into the open file dialog's name
# field and accepts it. There is no window manager to give the new dialog
# the keyboard, so it is given it here; and on a loaded machine the first
# keys can still go astray, so the text is typed again (replacing what the
# field holds) while the dialog stays open.
enter_in_dialog() {
  wait_for dialog_open "$1"
  local attempt dialog
  for attempt in 1 2 3; do
    sleep 0.5
    dialog=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -z "$dialog" ] || timeout 5 xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key Return
    for _ in $(seq 100); do dialog_closed "$1" && return 0; sleep 0.1; done
    echo "the dialog \"$1\" stayed open (attempt $attempt); typing again"
  done
  wait_for dialog_closed "$1"
}

# Start the program; a start that loses its display at once is tried again
# on a fresh server. Qt's own command-line options must not take effect: with
# "-platform offscreen" honoured, no window would reach the X server.
for attempt in 1 2 3; do
  start_xvfb
  "$exe" -platform offscreen -reverse >"$work/app.log" 2>&1 &
  app=$!
  for _ in $(seq 300); do boxes_open 1 && break; kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  boxes_open 1 && break
  echo "start $attempt failed:"; cat "$work/app.log"
  kill "$app" "$xvfb" 2>/dev/null || true
  wait "$app" "$xvfb" 2>/dev/null || true
  app="" xvfb=""
done
wait_for boxes_open 1
main=$(xdotool search --onlyvisible --name '^Tessaly$' | head -n 1)
xdotool windowmove --sync "$main" 0 0
xdotool windowactivate --sync "$main" 2>/dev/null || true
sleep 0.5
# Controls by their place in twips at 96 dpi (15 twips a pixel).
click_twips() { xdotool mousemove --window "$main" $(( $1 / 15 )) $(( $2 / 15 )) click 1; sleep 0.3; }

# "Load List Of Files From Text File": the format message, then the dialog.
click_twips $((120 + 1920)) $((2530 + 202))
wait_for boxes_open 2
xdotool key Return
enter_in_dialog 'Hold Ctrl to select multiple files' "$data/list.txt"

# "Return Line Number Also", the phrase, "Start Finding".
sleep 0.5
click_twips $((120 + 240 + 1000)) $((4815 + 300 + 127))
click_twips $((120 + 240 + 3660)) $((5580 + 300 + 442))
xdotool type --delay 5 "needle"
click_twips $((120 + 3900)) $((7020 + 202))
wait_for boxes_open 2   # "Done."
sleep 0.3
xdotool key Return
wait_for test "$(tessaly_windows)" -eq 1
sleep 0.5
import -window root "$shot"

# "Save Results As Text File" through the save dialog.
click_twips $((8040 + 1920)) $((5475 + 202))
enter_in_dialog '^Save$' "$out"
wait_for boxes_open 2   # "Done."
xdotool key Return

cmp "$out" "$work/expected.txt" || { echo "saved results differ:"; od -c "$out" | head -20; exit 1; }

# The traps of a first hour, replayed. A message box other than the main
# window (and other than the box given, if any); it waits until one shows.
other_box() { xdotool search --onlyvisible --name '^Tessaly$' 2>/dev/null | grep -vx -e "$main" ${1:+-e "$1"} | head -n 1; }
box_shows() { box=$(other_box "${1:-}"); [ -n "$box" ]; }
focus_box() { xdotool windowactivate --sync "$box" 2>/dev/null || true; sleep 0.3; }
type_phrase() {  # type_phrase TEXT [Return]: the search box's whole text
  click_twips $((120 + 240 + 3660)) $((5580 + 300 + 442))
  xdotool key ctrl+a
  xdotool type --delay 5 "$1"
  [ -z "${2:-}" ] || xdotool key Return
  sleep 0.3
}
start_finding() { click_twips $((120 + 3900)) $((7020 + 202)); }
clear_both() {
  click_twips $((4080 + 1920)) $((2530 + 202))  # "Clear List"
  click_twips $((8040 + 1920)) $((5985 + 202))  # "Clear Results"
}
save_results() {  # save_results FILE
  click_twips $((8040 + 1920)) $((5475 + 202))
  enter_in_dialog '^Save$' "$1"
  wait_for boxes_open 2   # "Done."
  xdotool key Return
  wait_for test "$(tessaly_windows)" -eq 1
}
load_list() {  # load_list FILE
  click_twips $((120 + 1920)) $((2530 + 202))
  wait_for boxes_open 2
  xdotool key Return
  enter_in_dialog 'Hold Ctrl to select multiple files' "$1"
  sleep 0.5
}
answer_then_done() {  # answer_then_done KEY: answers the open question, then closes "Done."
  local question=$box
  focus_box
  xdotool key "$1"
  wait_for box_shows "$question"   # "Done." (no other box comes in between)
  focus_box
  xdotool key Return
  wait_for test "$(tessaly_windows)" -eq 1
}

# A pasted column ends in a line break: asked first; No (the default) gives
# the rows of "needle" alone, not one for every line of every file.
click_twips $((8040 + 1920)) $((5985 + 202))  # "Clear Results"
type_phrase needle Return
start_finding
wait_for box_shows
answer_then_done Return
save_results "$work/empty-line.txt"
cmp "$work/empty-line.txt" "$work/expected.txt" || { echo "the empty line was searched:"; head "$work/empty-line.txt"; exit 1; }

# A list saved by Windows PowerShell (UTF-16 LE with its mark, CR LF) that
# also names five files that are gone: its paths load, three error boxes
# come, then one question, whose No lists the rest without a box.
gone=()
for i in 1 2 3 4 5; do gone+=("$data/gone$i.txt"); done
{ printf '\xff\xfe'; printf '%s\r\n' "$data/a.txt" "$data/b.txt" "$data/sub dir/c.txt" "${gone[@]}" | iconv -f UTF-8 -t UTF-16LE; } >"$data/list16.txt"
clear_both
load_list "$data/list16.txt"
type_phrase needle
start_finding
# An error box other than the one given (each file's box is a new window).
error_box_shows() { err=$(xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null | grep -vx -e "$1" | head -n 1); [ -n "$err" ]; }
err=none
for n in 1 2 3; do
  wait_for error_box_shows "$err"
  xdotool windowactivate --sync "$err" 2>/dev/null || true
  sleep 0.3
  xdotool key Return
done
wait_for box_shows   # the question, not a fourth error box
sleep 0.3
dialog_closed '^Application Error$' || { echo "a fourth error box"; exit 1; }
answer_then_done Escape   # No
dialog_closed '^Application Error$' || { echo "an error box after No"; exit 1; }
save_results "$work/utf16.txt"
cmp "$work/utf16.txt" "$work/expected.txt" || { echo "UTF-16 list searched wrong:"; od -c "$work/utf16.txt" | head; exit 1; }

# "Add All File(s) In Folder" with several extensions: "txt;csv".
mkdir -p "$work/folder/deeper"
printf 'a needle\n' >"$work/folder/x.txt"
printf 'id,needle\n' >"$work/folder/y.csv"
printf 'needle\n' >"$work/folder/deeper/z.CSV"
printf 'needle\n' >"$work/folder/skipped.log"
clear_both
click_twips $((4080 + 1920)) $((2020 + 202))
wait_for box_shows   # the extension prompt
focus_box
xdotool key ctrl+a
xdotool type --delay 5 "txt;csv"
xdotool key Return
enter_in_dialog '^Please select folder:$' "$work/folder"
sleep 0.5
start_finding
wait_for boxes_open 2   # "Done."
sleep 0.3
xdotool key Return
wait_for test "$(tessaly_windows)" -eq 1
save_results "$work/extensions.txt"
printf '%s\r\n' "$work/folder/deeper/z.CSV" "$work/folder/x.txt" "$work/folder/y.csv" >"$work/expected-extensions.txt"
LC_ALL=C sort "$work/extensions.txt" | cmp - "$work/expected-extensions.txt" ||
  { echo "several extensions scanned wrong:"; cat "$work/extensions.txt"; exit 1; }

# Files without a mark in the locale's code page. "Return Line Number Also"
# is restored from the settings.
kill "$app"; wait "$app" 2>/dev/null || true
printf 'first line\r\n\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0\r\n' >"$data/ru.txt"  # "Привет, мир" in Windows-1251
printf '%s\r\n' "$data/ru.txt" >"$data/list.txt"
env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ru_RU.UTF-8 "$exe" >"$work/app.log" 2>&1 &
app=$!
wait_for boxes_open 1
main=$(xdotool search --onlyvisible --name '^Tessaly$' | head -n 1)
xdotool windowmove --sync "$main" 0 0
xdotool windowactivate --sync "$main" 2>/dev/null || true
sleep 0.5
search_and_save() {  # search_and_save RESULTS-FILE
  click_twips $((120 + 240 + 3660)) $((5580 + 300 + 442))
  xdotool key ctrl+a
  sleep 0.3
  xdotool type --delay 50 "привет"  # each letter through a key mapped for it on the fly
  start_finding
  wait_for boxes_open 2   # "Done."
  sleep 0.3
  xdotool key Return
  wait_for test "$(tessaly_windows)" -eq 1
  save_results "$1"
}
click_twips $((120 + 1920)) $((2530 + 202))  # "Load List Of Files From Text File"
wait_for boxes_open 2
xdotool key Return
enter_in_dialog 'Hold Ctrl to select multiple files' "$data/list.txt"
sleep 0.5
search_and_save "$work/ru-automatic.txt"
printf '%s\r\n' "$data/ru.txt" >"$work/expected-ru.txt"
cmp "$work/ru-automatic.txt" "$work/expected-ru.txt" || { echo "Windows-1251 file not found under ru_RU"; exit 1; }
# Right-click on the file list below its row: "Read Files Without a Mark
# As" (the entry before the last, "Search Inside Documents"), then the
# entry after "Automatic (Windows-1251)" and "Automatic (per file)":
# "Windows-1252 (Western European)".
xdotool mousemove --window "$main" 100 60
sleep 0.5
xdotool click 3
sleep 0.5
xdotool key Up Up Right  # "Read Files Without a Mark As"
sleep 0.5
xdotool key Down Down Return
sleep 0.5
grep -qx "CodePage=Windows-1252" "$XDG_CONFIG_HOME/Quarnel/Tessaly.conf" || { echo "choice not stored"; import -window root "$build/e2e-timeout.png" 2>/dev/null; exit 1; }
click_twips $((8040 + 1920)) $((5985 + 202))  # "Clear Results"
search_and_save "$work/ru-1252.txt"
[ ! -s "$work/ru-1252.txt" ] || { echo "found under Windows-1252:"; cat "$work/ru-1252.txt"; exit 1; }

# Enlarge the window as a user would; the size is stored once it settles.
conf=$XDG_CONFIG_HOME/Quarnel/Tessaly.conf
xdotool windowsize --sync "$main" 1200 700
size_stored() { grep -q 'WindowPlacement=.*,1200,700,0' "$conf" 2>/dev/null; }
wait_for size_stored
sleep 0.3
import -window root "${shot%.png}-enlarged.png"
# End the program and start it again: it comes back at that size.
kill "$app"; wait "$app" 2>/dev/null || true
"$exe" >>"$work/app.log" 2>&1 &
app=$!
wait_for boxes_open 1
main=$(xdotool search --onlyvisible --name '^Tessaly$' | head -n 1)
geometry=$(xdotool getwindowgeometry "$main" | sed -n 's/ *Geometry: //p')
[ "$geometry" = 1200x700 ] || { echo "restarted at $geometry, not 1200x700"; cat "$conf"; exit 1; }
echo "2 passed, 0 failed"
