#!/usr/bin/env bash
# Windows compile check: every source of the program compiled in
# syntax-only mode by the MinGW-w64 cross compiler, with Windows' own
# headers, against the Qt 6 and libxlsxwriter headers that Debian ships.
# Catches what only a Windows build sees: the Q_OS_WIN branches, the
# Win32 calls and types they use, and macros of windows.h that collide
# with the program's names. Nothing is linked or run (see docs/TESTING.md).
#
#   scripts/windows_check.sh [build folder]     (default build-wincheck)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-wincheck}
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || { echo "$cxx is missing: run scripts/deps.sh --test" >&2; exit 1; }
qt=$(pkg-config --variable=includedir Qt6Core 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)

# libxlsxwriter's, zlib's, libarchive's, poppler's, uchardet's, Hyperscan's and ISA-L's headers sit in /usr/include beside glibc's,
# which must stay out of a Windows compile: they are reached through a
# folder of their own.
mkdir -p "$out/include" "$out/logs"
ln -sfn /usr/include/xlsxwriter.h "$out/include/xlsxwriter.h"
ln -sfn /usr/include/xlsxwriter "$out/include/xlsxwriter"
ln -sfn /usr/include/zlib.h "$out/include/zlib.h"
ln -sfn /usr/include/zconf.h "$out/include/zconf.h"
ln -sfn /usr/include/archive.h "$out/include/archive.h"
ln -sfn /usr/include/archive_entry.h "$out/include/archive_entry.h"
ln -sfn /usr/include/poppler "$out/include/poppler"
ln -sfn /usr/include/uchardet/uchardet.h "$out/include/uchardet.h"
ln -sfn /usr/include/hs "$out/include/hs"
ln -sfn /usr/include/isa-l "$out/include/isa-l"

# What Qt's CMake package gives a Windows target, and the project's flags.
flags=(-std=c++20 -fsyntax-only -Wall -Wextra
  -DUNICODE -D_UNICODE -DWIN32 -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB
  -Isrc -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtWidgets"
  -isystem "$out/include" -isystem "$out/include/poppler/cpp")

rm -f "$out/logs/"*.log
# MSVC's windows.h (not MinGW's, in C++) makes min and max macros, which
# break std::min and std::max: every source that includes it says NOMINMAX.
for f in $(grep -rl '#include <windows.h>' src); do
  grep -B3 '#include <windows.h>' "$f" | grep -q '#define NOMINMAX' ||
    { echo "$f includes windows.h without NOMINMAX before it" >&2; exit 1; }
done
# The headers must take their Windows branches, or nothing is checked.
printf '#include <QtGlobal>\n#ifndef Q_OS_WIN\n#error Q_OS_WIN is not defined\n#endif\n' >"$out/os.cpp"
"$cxx" "${flags[@]}" "$out/os.cpp"
failed=0
check() {  # one source; its messages go to a log of its own
  local log="$out/logs/$(echo "$1" | tr / _).log"
  if ! "$cxx" "${flags[@]}" "$1" >"$log" 2>&1; then
    echo "FAILED: $1"
    cat "$log"
    return 1
  fi
  [ -s "$log" ] && cat "$log"  # warnings are shown, not fatal
  return 0
}
jobs=$(nproc)
running=0
for f in $(find src -name '*.cpp' | sort); do
  check "$f" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
  echo "Windows compile check failed" >&2
  exit 1
fi
echo "Windows compile check: $(find src -name '*.cpp' | wc -l) sources compiled for Windows without error"
