#!/usr/bin/env bash
# The engine of earlier commits against this checkout's, case by case, on
# the same machine at the same time: what a change cost or saved, apart
# from how busy the machine is (compare.sh measures against ripgrep).
#
#   bench/versions.sh [--runs N] [--cases FILE] COMMIT...
#
# Each COMMIT's tessaly_bench is built once into build-bench/versions/ (from
# a worktree under a temporary folder); this checkout's is build-bench's.
# Every case runs each build in turn, N times (default 9), and the table
# shows the engine's own time (its time= figure, in ms), fastest of the N:
# the least disturbed run of work that is the same every time.
#
# A case is a line "CORPUS|PHRASE|OPTIONS" (default: bench/versions-cases.txt)
# where CORPUS is generated, tree (the real tree of compare.sh), cp1251 or
# utf8 (the code page corpora), or a file listing paths. compare.sh makes
# the corpora; run it once first.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=9
cases=bench/versions-cases.txt
commits=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    -*) echo "usage: bench/versions.sh [--runs N] [--cases FILE] COMMIT..." >&2; exit 2 ;;
    *) commits+=("$1"); shift ;;
  esac
done

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target tessaly_bench >/dev/null
mkdir -p build-bench/versions
bins=() names=()
for c in "${commits[@]}"; do
  sha=$(git rev-parse --short "$c^{commit}")
  bin=build-bench/versions/tessaly_bench-$sha
  if [ ! -x "$bin" ]; then
    tmp=$(mktemp -d)
    git worktree add -f --detach "$tmp/src" "$sha" >/dev/null 2>&1
    cmake -S "$tmp/src" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF >/dev/null
    cmake --build "$tmp/build" -j2 --target tessaly_bench >/dev/null
    cp "$tmp/build/bin/tessaly_bench" "$bin"
    git worktree remove --force "$tmp/src"
    rm -rf "$tmp"
  fi
  bins+=("$bin") names+=("$sha")
done
bins+=(build-bench/bin/tessaly_bench) names+=("now")

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
list_of() {
  case $1 in
    generated) echo bench/corpus/list.txt ;;
    cp1251) echo bench/corpus/text-windows-1251/list.txt ;;
    utf8) echo bench/corpus/text-utf-8/list.txt ;;
    tree)
      if [ ! -f "$OUT/tree.list" ]; then
        dirs=()
        for d in /usr/include /usr/share/doc /usr/share/perl /usr/lib/python3.11; do [ -d "$d" ] && dirs+=("$d"); done
        find "${dirs[@]}" -type f | LC_ALL=C sort >"$OUT/tree.list"
      fi
      echo "$OUT/tree.list" ;;
    *) echo "$1" ;;
  esac
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "the engine's own time in ms, fastest of $runs interleaved runs"
printf '%-10s %-28s %-24s' corpus phrase options
for n in "${names[@]}"; do printf ' %8s' "$n"; done
echo
while IFS='|' read -r corpus phrase opts; do
  case $corpus in '' | '#'*) continue ;; esac
  list=$(list_of "$corpus")
  for k in "${!bins[@]}"; do : >"$OUT/t$k"; done
  for _ in $(seq "$runs"); do
    for k in "${!bins[@]}"; do
      # shellcheck disable=SC2086
      "${bins[$k]}" --list "$list" --phrase "$phrase" $opts 2>/dev/null |
        sed -n 's/.* time=\([0-9.]*\).*/\1/p' | awk '{print int($1 * 1000 + 0.5)}' >>"$OUT/t$k"
    done
  done
  printf '%-10s %-28s %-24s' "$corpus" "$phrase" "$opts"
  for k in "${!bins[@]}"; do printf ' %8s' "$(sort -n "$OUT/t$k" | head -1)"; done
  echo
done <"$cases"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
