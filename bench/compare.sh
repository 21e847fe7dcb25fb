#!/usr/bin/env bash
# Tessaly's search against ripgrep on the same generated files.
#
#   bench/compare.sh [--runs N] [--files N] [--mb M] [--corpus DIR] [--no-big] [--no-verify]
#                    [--no-codepage]
#
# Builds the bench program (Release, in build-bench/), generates the corpus
# once (bench/corpus/, ignored by git; 20,000 files, about 1 GB by default),
# checks that the fast engine gives every row the reference engine gives,
# then times each case N times (default 10), Tessaly and ripgrep one after
# the other in each round, and prints the medians and their ratio. Both are
# timed the same way: the wall time of the whole process, cache warm.
# ripgrep searches the corpus folder, which holds exactly the listed files;
# its output goes to a file, as a user's would go somewhere.
# Then the real window is driven headless over the same list ("Start
# Finding" until "Done."), the same Russian text is searched as Windows-1251
# and as UTF-8 files (a fifth of the files and megabytes, under code page
# 1251), and one 2 GB file is searched for the peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=10 FILES=20000 MB="" CORPUS=bench/corpus BIG=1 VERIFY=1 CODEPAGE=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --files) FILES=$2; shift 2 ;;
    --mb) MB=$2; shift 2 ;;
    --corpus) CORPUS=$2; shift 2 ;;
    --no-big) BIG=0; shift ;;
    --no-verify) VERIFY=0; shift ;;
    --no-codepage) CODEPAGE=0; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

scripts/deps.sh --test >/dev/null  # ripgrep and the build tools
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target make_corpus tessaly_bench tessaly_window_bench >/dev/null
BIN=build-bench/bin
LIST=$CORPUS/list.txt
STAMP="files=$FILES mb=$MB"
if [ ! -f "$LIST" ] || [ "$(cat "$CORPUS/.stamp" 2>/dev/null)" != "$STAMP" ]; then
  mkdir -p "$CORPUS"
  $BIN/make_corpus "$CORPUS" --files "$FILES" ${MB:+--mb "$MB"}
  echo "$STAMP" >"$CORPUS/.stamp"
fi
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
find "$CORPUS/files" -type f -exec cat {} + >/dev/null  # warm the cache

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "corpus: $(wc -l <"$LIST") files, $(du -sh "$CORPUS/files" | cut -f1), $(rg --version 2>/dev/null | head -1)"

if [ "$VERIFY" = 1 ]; then
  for phrase in needle Needle müller привет; do
    for opts in "" "--case" "--whole" "--whole --case"; do
      # shellcheck disable=SC2086
      $BIN/tessaly_bench --list "$LIST" --phrase "$phrase" $opts --verify | sed "s/^/  [$phrase] /"
    done
  done
fi

now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
median() { sort -n | awk '{a[NR]=$1} END {m = NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.3f", m / 1e9}'; }

# case name | Tessaly arguments | ripgrep arguments
CASES=(
  "line, ignore case, ASCII, 2 threads|--phrase needle|-i needle"
  "line, ignore case, ASCII, 1 thread|--phrase needle --threads 1|-j1 -i needle"
  "line, match case, ASCII, 2 threads|--phrase Needle --case|Needle"
  "line, match case, ASCII, 1 thread|--phrase Needle --case --threads 1|-j1 Needle"
  "whole file, ignore case, 2 threads|--phrase needle --whole|-l -i needle"
  "whole file, match case, 2 threads|--phrase Needle --whole --case|-l Needle"
  "line, ignore case, accented, 2 threads|--phrase müller|-i müller"
  "line, ignore case, Cyrillic, 2 threads|--phrase привет|-i привет"
  "line, match case, Cyrillic, 2 threads|--phrase привет --case|привет"
)
printf '\n%-42s %10s %10s %7s %10s %10s\n' "case (median of $RUNS)" "Tessaly s" "rg s" "ratio" "rows" "rg lines"
for c in "${CASES[@]}"; do
  IFS='|' read -r name targs rargs <<<"$c"
  : >"$OUT/t" && : >"$OUT/r"
  for _ in $(seq "$RUNS"); do
    s=$(now)
    # shellcheck disable=SC2086
    $BIN/tessaly_bench --list "$LIST" $targs >"$OUT/t.out"
    e=$(now)
    echo $((e - s)) >>"$OUT/t"
    s=$(now)
    # shellcheck disable=SC2086
    rg -F -n -a --no-ignore --hidden $rargs "$CORPUS/files" >"$OUT/r.out" || true
    e=$(now)
    echo $((e - s)) >>"$OUT/r"
  done
  t=$(median <"$OUT/t") r=$(median <"$OUT/r")
  rows=$(sed 's/.* rows=\([0-9]*\).*/\1/' "$OUT/t.out")
  printf '%-42s %10s %10s %7.2f %10s %10s\n' "$name" "$t" "$r" "$(ratio "$t" "$r")" "$rows" "$(wc -l <"$OUT/r.out")"
done

# The window: the same work as the first case, through the real Form1.
: >"$OUT/w" && : >"$OUT/e"
for _ in $(seq "$RUNS"); do
  $BIN/tessaly_window_bench --list "$LIST" --phrase needle --window >"$OUT/w.out"
  sed -n 's/.* time=\([0-9.]*\).*/\1/p' "$OUT/w.out" >>"$OUT/w"
  $BIN/tessaly_bench --list "$LIST" --phrase needle >"$OUT/e.out"
  sed 's/.* time=\([0-9.]*\).*/\1/' "$OUT/e.out" >>"$OUT/e"
done
w=$(awk '{print $1 * 1e9}' "$OUT/w" | median) e=$(awk '{print $1 * 1e9}' "$OUT/e" | median)
printf '\nwindow, "Start Finding" to "Done.": %s s; engine alone (in-process): %s s; ratio %.2f\n' "$w" "$e" \
  "$(ratio "$w" "$e")"
grep longest "$OUT/w.out" | sed 's/^/  last run: /'

if [ "$CODEPAGE" = 1 ]; then
  # The same text twice, without a mark: in Windows-1251 and in UTF-8.
  CPFILES=$((FILES / 5)) CPMB=$(((${MB:-$((FILES / 20))} + 4) / 5))
  for enc in windows-1251 utf-8; do
    dir=$CORPUS/text-$enc
    if [ ! -f "$dir/list.txt" ] || [ "$(cat "$dir/.stamp" 2>/dev/null)" != "files=$CPFILES mb=$CPMB" ]; then
      mkdir -p "$dir"
      $BIN/make_corpus "$dir" --text "$enc" --files "$CPFILES" --mb "$CPMB" >/dev/null
      echo "files=$CPFILES mb=$CPMB" >"$dir/.stamp"
    fi
    find "$dir/files" -type f -exec cat {} + >/dev/null
  done
  CP=$CORPUS/text-windows-1251/list.txt U8=$CORPUS/text-utf-8/list.txt
  echo
  echo "code page 1251: the same Russian text as Windows-1251 ($(du -sh "$CORPUS/text-windows-1251/files" | cut -f1))" \
    "and as UTF-8 ($(du -sh "$CORPUS/text-utf-8/files" | cut -f1)), $CPFILES files each; target: ratio at most 1.2"
  if [ "$VERIFY" = 1 ]; then
    for list in "$CP" "$U8"; do
      for opts in "" "--case" "--whole" "--whole --case"; do
        # shellcheck disable=SC2086
        $BIN/tessaly_bench --list "$list" --phrase привет --codepage 1251 $opts --verify | sed "s/^/  /"
      done
    done
  fi
  printf '%-42s %10s %10s %7s %10s %10s\n' "case (median of $RUNS)" "1251 s" "UTF-8 s" "ratio" "rows" "UTF-8 rows"
  for c in "line, ignore case|" "line, match case|--case" "whole file, ignore case|--whole"; do
    IFS='|' read -r name targs <<<"$c"
    : >"$OUT/c" && : >"$OUT/u"
    for _ in $(seq "$RUNS"); do
      # shellcheck disable=SC2086
      $BIN/tessaly_bench --list "$CP" --phrase привет --codepage 1251 $targs >"$OUT/c.out"
      sed 's/.* time=\([0-9.]*\).*/\1/' "$OUT/c.out" >>"$OUT/c"
      # shellcheck disable=SC2086
      $BIN/tessaly_bench --list "$U8" --phrase привет --codepage 1251 $targs >"$OUT/u.out"
      sed 's/.* time=\([0-9.]*\).*/\1/' "$OUT/u.out" >>"$OUT/u"
    done
    c=$(awk '{print $1 * 1e9}' "$OUT/c" | median) u=$(awk '{print $1 * 1e9}' "$OUT/u" | median)
    printf '%-42s %10s %10s %7.2f %10s %10s\n' "$name" "$c" "$u" "$(ratio "$c" "$u")" \
      "$(sed 's/.* rows=\([0-9]*\).*/\1/' "$OUT/c.out")" "$(sed 's/.* rows=\([0-9]*\).*/\1/' "$OUT/u.out")"
  done
fi

if [ "$BIG" = 1 ]; then
  BIGFILE=$CORPUS/big-2g.txt
  [ -f "$BIGFILE" ] || $BIN/make_corpus --big "$BIGFILE" --mb 2048 >/dev/null
  cat "$BIGFILE" >/dev/null  # warm, as the corpus is
  realpath "$BIGFILE" >"$OUT/big.list"
  echo
  echo "one 2 GB file (peak memory; the window's longest pause while it is searched):"
  $BIN/tessaly_bench --list "$OUT/big.list" --phrase needle | sed 's/^/  /'
  $BIN/tessaly_bench --list "$OUT/big.list" --phrase "no such phrase" --whole | sed 's/^/  /'
  $BIN/tessaly_bench --list "$OUT/big.list" --phrase привет | sed 's/^/  /'
  $BIN/tessaly_window_bench --list "$OUT/big.list" --phrase needle --window | sed 's/^/  /'
fi
