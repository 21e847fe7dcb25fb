#!/usr/bin/env bash
# Tessaly's search against ripgrep, phrase class by phrase class, on two
# corpora: the generated one and a tree of many small real files.
#
#   bench/compare.sh [--runs N] [--list-runs N] [--files N] [--mb M] [--corpus DIR]
#                    [--tree "DIR..."] [--only REGEX] [--no-gen] [--no-tree]
#                    [--no-big] [--no-window] [--no-codepage] [--no-verify]
#
# Builds the bench programs (Release, in build-bench/), generates the corpus
# once (bench/corpus/, ignored by git; 20,000 files, about 1 GB by default),
# lists the real tree (default: /usr/include /usr/share/doc /usr/share/perl
# /usr/lib/python3.11, whichever exist), checks that the fast engine gives
# every row the reference engine gives for every phrase of the set, then
# times each case N times (default 10), Tessaly and ripgrep one after the
# other in each round, and prints the medians, their ratio, the target and
# the worst ratio against its target. The lists of phrases (100, 1,000 and
# 10,000, made by make_corpus --phrases) run --list-runs times (default 3:
# ripgrep takes minutes over 10,000 phrases with case ignored), with the
# peak memory, and 10,000 phrases found nowhere are put against one of
# them. Both are timed the same way: the wall
# time of the whole process, cache warm, output to a file. ripgrep searches
# the folders (the generated corpus folder holds exactly the listed files);
# on the real tree it is also timed given the same list as Tessaly.
# --only keeps the cases whose "phrase | variant" name matches REGEX.
# Then the real window is driven headless over the generated list ("Start
# Finding" until "Done."), once for a rare phrase and once for one that
# gives a row for almost every line, and its filters and exports are timed
# on a million rows; the same Russian text is searched as Windows-1251 and
# as UTF-8 files (a fifth of the files and megabytes, under code page 1251);
# last, one 2 GB file is searched for the peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=10 LIST_RUNS=3 FILES=20000 MB="" CORPUS=bench/corpus BIG=1 VERIFY=1 WINDOW=1 GEN=1 TREE=1 ONLY="" CODEPAGE=1
TREE_DIRS="/usr/include /usr/share/doc /usr/share/perl /usr/lib/python3.11"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --list-runs) LIST_RUNS=$2; shift 2 ;;
    --files) FILES=$2; shift 2 ;;
    --mb) MB=$2; shift 2 ;;
    --corpus) CORPUS=$2; shift 2 ;;
    --tree) TREE_DIRS=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    --no-gen) GEN=0; shift ;;
    --no-tree) TREE=0; shift ;;
    --no-big) BIG=0; shift ;;
    --no-codepage) CODEPAGE=0; shift ;;
    --no-window) WINDOW=0; shift ;;
    --no-verify) VERIFY=0; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

scripts/deps.sh --test >/dev/null  # ripgrep and the build tools
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF >/dev/null
targets=(make_corpus tessaly_bench)
[ "$WINDOW" = 1 ] && targets+=(tessaly_window_bench)
cmake --build build-bench -j2 --target "${targets[@]}" >/dev/null
BIN=build-bench/bin
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
for n in 100 1000 10000; do
  $BIN/make_corpus --phrases "$OUT/list-$n" --count $n
  $BIN/make_corpus --phrases "$OUT/list-$n-no-empty" --count $n --no-empty
done
$BIN/make_corpus --phrases "$OUT/nowhere-10000" --count 10000 --nowhere

# The search of a phrase entry's text: Tessaly's and ripgrep's arguments
# (TARGS, RARGS); a list ("@name") is given to both as a file.
phrase_args() {
  if [[ "$1" == @* ]]; then
    TARGS=(--phrases "$OUT/${1#@}") RARGS=(-f "$OUT/${1#@}")
  else
    local text line
    text=$(printf '%b' "$1")
    TARGS=(--phrase "$text") RARGS=()
    while IFS= read -r line; do RARGS+=(-e "$line"); done <<<"$text"
  fi
}

# The phrase set: one phrase per class (name | search text, "\n" between the
# phrases of a list). Each is searched case ignored and with "Match case"
# as written. No phrase is chosen to suit one corpus.
PHRASES=(
  "ASCII word|return"
  "ASCII word with i|include"
  "ASCII word with k|break"
  "ASCII word with s|struct"
  "one letter|e"
  "two letters|if"
  "three letters|the"
  "long phrase|is distributed in the hope that it will be useful"
  "accented Latin|Müller"
  "Cyrillic|Привет"
  "CJK|検索"
  "digits, punctuation|== 0"
  "five phrases|error\nwarning\nvalue\nclass\nnull"
  # Lists of phrases made by make_corpus --phrases (seeded; see there): a
  # few words of the corpus, IDs found nowhere, prefixes, overlaps,
  # duplicates, and one empty line in the middle, which gives a row for
  # every line; the same lists without it. Line mode, 2 threads only, with
  # targets of their own (case ignored / kept).
  "100 phrases|@list-100|0.50/0.50"
  "1,000 phrases|@list-1000|0.50/0.50"
  "10,000 phrases|@list-10000|0.25/0.50"
  "100 phrases, no empty|@list-100-no-empty|0.50/0.50"
  "1,000 phrases, no empty|@list-1000-no-empty|0.50/0.50"
  "10,000 phrases, no empty|@list-10000-no-empty|0.25/0.50"
)
# variant | Tessaly arguments | ripgrep arguments | target ratio
# (Tessaly runs 2 threads unless told; ripgrep is held to the same count,
# whatever the machine's cores.)
VARIANTS=(
  "ignore case, 2 threads||-i -j2|0.90"
  "ignore case, 1 thread|--threads 1|-i -j1|1.00"
  "match case, 2 threads|--case|-j2|0.90"
  "match case, 1 thread|--case --threads 1|-j1|1.00"
  "whole file, ignore case|--whole|-l -i -j2|0.90"
  "whole file, match case|--whole --case|-l -j2|0.90"
)

now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
median() { sort -n | awk '{a[NR]=$1} END {m = NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.3f", m / 1e9}'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
warm() { xargs -d '\n' -a "$1" cat >/dev/null 2>&1 || true; }

# Runs a command, its output to a file, and appends its wall time (ns) to $1.
timed() {
  local log=$1 out=$2
  shift 2
  local s e
  s=$(now)
  "$@" >"$out" 2>/dev/null || true
  e=$(now)
  echo $((e - s)) >>"$log"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(free -g | awk '/Mem:/ {print $2}') GB, $(. /etc/os-release && echo "$PRETTY_NAME"), $(rg --version 2>/dev/null | head -1)"
echo "load average at start: $(load)"

CORPORA=()
if [ "$GEN" = 1 ]; then
  LIST=$CORPUS/list.txt
  STAMP="files=$FILES mb=$MB gen=$(sha1sum bench/make_corpus.cpp | cut -c1-12)"
  if [ ! -f "$LIST" ] || [ "$(cat "$CORPUS/.stamp" 2>/dev/null)" != "$STAMP" ]; then
    mkdir -p "$CORPUS"
    $BIN/make_corpus "$CORPUS" --files "$FILES" ${MB:+--mb "$MB"} >/dev/null
    echo "$STAMP" >"$CORPUS/.stamp"
  fi
  echo "generated corpus: $(wc -l <"$LIST") files, $(du -sh "$CORPUS/files" | cut -f1)"
  CORPORA+=("generated|$LIST|$CORPUS/files")
fi
if [ "$TREE" = 1 ]; then
  dirs=()
  for d in $TREE_DIRS; do [ -d "$d" ] && dirs+=("$d"); done
  if [ ${#dirs[@]} -gt 0 ]; then
    # Regular files only, as ripgrep finds them (it follows no links).
    find "${dirs[@]}" -type f | LC_ALL=C sort >"$OUT/tree.list"
    echo "real tree: ${dirs[*]}: $(wc -l <"$OUT/tree.list") files, $(du -shc "${dirs[@]}" | tail -1 | cut -f1)"
    CORPORA+=("real tree|$OUT/tree.list|${dirs[*]}")
  fi
fi

selected() { [ -z "$ONLY" ] || [[ "$1" =~ $ONLY ]]; }

if [ "$VERIFY" = 1 ]; then
  echo
  echo "every row of the fast engine against the reference engine:"
  for corpus in "${CORPORA[@]}"; do
    IFS='|' read -r cname clist _ <<<"$corpus"
    for p in "${PHRASES[@]}"; do
      IFS='|' read -r pname ptext _ <<<"$p"
      selected "$pname" || continue
      phrase_args "$ptext"
      opts_list=("" "--case" "--whole" "--whole --case")
      # Lists: line mode; the reference engine takes each phrase in turn
      # over every line, so only the lists of 100 are compared.
      if [[ "$ptext" == @* ]]; then
        [[ "$ptext" == @list-100* ]] || continue
        opts_list=("" "--case")
      fi
      for opts in "${opts_list[@]}"; do
        # shellcheck disable=SC2086
        $BIN/tessaly_bench --list "$clist" "${TARGS[@]}" $opts --verify | sed "s/^/  [$cname] [$pname] /"
      done
    done
  done
fi

RESULTS=$OUT/results
: >"$RESULTS"
for corpus in "${CORPORA[@]}"; do
  IFS='|' read -r cname clist cdirs <<<"$corpus"
  warm "$clist"
  read -ra rgdirs <<<"$cdirs"
  echo
  echo "$cname (medians of $RUNS paired runs, $LIST_RUNS for the lists; load average at start $(load)):"
  if [ "$cname" = "real tree" ]; then
    printf '%-20s %-24s %9s %9s %6s %6s %9s %9s %9s %6s\n' "phrase" "variant" "Tessaly s" "rg s" "ratio" \
      "target" "rows" "rg lines" "rg list s" "ratio"
  else
    printf '%-20s %-24s %9s %9s %6s %6s %9s %9s\n' "phrase" "variant" "Tessaly s" "rg s" "ratio" "target" \
      "rows" "rg lines"
  fi
  for p in "${PHRASES[@]}"; do
    IFS='|' read -r pname ptext ptargets <<<"$p"
    phrase_args "$ptext"
    for v in "${VARIANTS[@]}"; do
      IFS='|' read -r vname targs rargs target <<<"$v"
      selected "$pname | $vname" || continue
      # A list of phrases is one phrase spanning lines in whole-file mode;
      # ripgrep has no such search.
      [[ "$vname" == whole* && ( "$ptext" == *\\n* || "$ptext" == @* ) ]] && continue
      if [ -n "$ptargets" ]; then
        [[ "$vname" == *"2 threads" ]] || continue
        if [[ "$vname" == ignore* ]]; then target=${ptargets%/*}; else target=${ptargets#*/}; fi
      fi
      : >"$OUT/t" && : >"$OUT/r" && : >"$OUT/l"
      runs=$RUNS
      [[ "$ptext" == @* ]] && runs=$LIST_RUNS
      for _ in $(seq "$runs"); do
        # shellcheck disable=SC2086
        timed "$OUT/t" "$OUT/t.out" $BIN/tessaly_bench --list "$clist" "${TARGS[@]}" $targs
        # shellcheck disable=SC2086
        timed "$OUT/r" "$OUT/r.out" rg -F -n -a --no-ignore --hidden $rargs "${RARGS[@]}" "${rgdirs[@]}"
        if [ "$cname" = "real tree" ]; then
          # shellcheck disable=SC2086
          timed "$OUT/l" "$OUT/l.out" xargs -d '\n' -s 2000000 -a "$clist" rg -F -n -a --no-ignore --hidden $rargs "${RARGS[@]}"
        fi
      done
      t=$(median <"$OUT/t") r=$(median <"$OUT/r")
      ratio=$(awk -v a="$t" -v b="$r" 'BEGIN {printf "%.2f", a / b}')
      rows=$(sed -n 's/.* rows=\([0-9]*\).*/\1/p' "$OUT/t.out")
      extra=()
      fmt='%-20s %-24s %9s %9s %6s %6s %9s %9s'
      if [ "$cname" = "real tree" ]; then
        l=$(median <"$OUT/l")
        extra=("$l" "$(awk -v a="$t" -v b="$l" 'BEGIN {printf "%.2f", a / b}')")
        fmt+=' %9s %6s'
      fi
      # shellcheck disable=SC2059
      printf "$fmt\n" "$pname" "$vname" "$t" "$r" "$ratio" "$target" "$rows" "$(wc -l <"$OUT/r.out")" "${extra[@]}"
      [[ "$ptext" == @* ]] && sed -n 's/.* peakMB=\([0-9.]*\).*/  peak memory (last run): \1 MB; target under 64 MB/p' "$OUT/t.out"
      echo "$cname|$pname|$vname|$ratio|$target" >>"$RESULTS"
    done
  done
  echo "load average at end: $(load)"
done

if [ "$GEN" = 1 ] && selected "found nowhere"; then
  # 10,000 phrases found nowhere against one phrase found nowhere: what the
  # length of a list costs when nothing is found.
  one=$(head -1 "$OUT/nowhere-10000")
  echo
  echo "10,000 phrases found nowhere against one of them (generated corpus, medians of $LIST_RUNS paired runs; target 4):"
  for v in "ignore case, 2 threads|" "match case, 2 threads|--case"; do
    IFS='|' read -r vname targs <<<"$v"
    : >"$OUT/t" && : >"$OUT/o"
    for _ in $(seq "$LIST_RUNS"); do
      # shellcheck disable=SC2086
      timed "$OUT/t" "$OUT/t.out" $BIN/tessaly_bench --list "$LIST" --phrases "$OUT/nowhere-10000" $targs
      # shellcheck disable=SC2086
      timed "$OUT/o" "$OUT/o.out" $BIN/tessaly_bench --list "$LIST" --phrase "$one" $targs
    done
    t=$(median <"$OUT/t") o=$(median <"$OUT/o")
    printf '%-24s 10,000: %7s s  one: %7s s  ratio %5s  rows %s  peak %s MB\n' "$vname" "$t" "$o" "$(ratio "$t" "$o")" \
      "$(sed -n 's/.* rows=\([0-9]*\).*/\1/p' "$OUT/t.out")" "$(sed -n 's/.* peakMB=\([0-9.]*\).*/\1/p' "$OUT/t.out")"
    echo "generated|10,000 found nowhere / one|$vname|$(ratio "$t" "$o")|4.00" >>"$RESULTS"
  done
fi

if [ -s "$RESULTS" ]; then
  echo
  # The worst case is the one furthest above (or least below) its target.
  awk -F'|' '
    { s = $4 / $5; if (!n++ || s > worst) { worst = s; w = $0 }
      if ($4 > $5) over++
      k = $1 " / " $5; if (!(k in m) || $4 > m[k]) { m[k] = $4; mc[k] = $2 ", " $3 } }
    END {
      for (k in m) printf "worst ratio, %s target: %.2f (%s)\n", k, m[k], mc[k]
      split(w, f, "|")
      printf "WORST against its target: %.2f for target %.2f (%s: %s, %s); %d of %d cases over their target\n",
        f[4], f[5], f[1], f[2], f[3], over, n
    }' "$RESULTS" | sort
fi

if [ "$WINDOW" = 1 ] && [ "$GEN" = 1 ]; then
  # The window: the same work as the first case, through the real Form1.
  : >"$OUT/w" && : >"$OUT/e"
  for _ in $(seq "$RUNS"); do
    $BIN/tessaly_window_bench --list "$LIST" --phrase needle --window >"$OUT/w.out" 2>/dev/null  # offscreen: no window manager to talk to
    sed -n 's/.* time=\([0-9.]*\).*/\1/p' "$OUT/w.out" >>"$OUT/w"
    $BIN/tessaly_bench --list "$LIST" --phrase needle >"$OUT/e.out"
    sed 's/.* time=\([0-9.]*\).*/\1/' "$OUT/e.out" >>"$OUT/e"
  done
  w=$(awk '{print $1 * 1e9}' "$OUT/w" | median) e=$(awk '{print $1 * 1e9}' "$OUT/e" | median)
  printf '\nwindow, "Start Finding" to "Done.": %s s; engine alone (in-process): %s s; ratio %s\n' "$w" "$e" \
    "$(awk -v a="$w" -v b="$e" 'BEGIN {printf "%.2f", a / b}')"
  grep longest "$OUT/w.out" | sed 's/^/  last run: /'
  # A phrase in almost every line: millions of rows reach the list.
  : >"$OUT/w" && : >"$OUT/e"
  for _ in $(seq "$RUNS"); do
    $BIN/tessaly_window_bench --list "$LIST" --phrase e --window >"$OUT/w.out" 2>/dev/null
    sed -n 's/.* time=\([0-9.]*\).*/\1/p' "$OUT/w.out" >>"$OUT/w"
    $BIN/tessaly_bench --list "$LIST" --phrase e >"$OUT/e.out"
    sed 's/.* time=\([0-9.]*\).*/\1/' "$OUT/e.out" >>"$OUT/e"
  done
  w=$(awk '{print $1 * 1e9}' "$OUT/w" | median) e=$(awk '{print $1 * 1e9}' "$OUT/e" | median)
  printf 'window, phrase "e" (%s rows): %s s; engine alone: %s s; ratio %s; target 1.5\n' \
    "$(sed -n 's/.* rows=\([0-9]*\).*/\1/p' "$OUT/w.out")" "$w" "$e" "$(ratio "$w" "$e")"
  grep -v ' mode=' "$OUT/w.out" | sed 's/^/  last run: /'
  echo "the window's filters and exports on a million rows (target 2 s each):"
  $BIN/tessaly_window_bench --ops 1000000 2>/dev/null | sed 's/^/  /'
fi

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
  echo "one 2 GB file (peak memory):"
  $BIN/tessaly_bench --list "$OUT/big.list" --phrase needle | sed 's/^/  /'
  $BIN/tessaly_bench --list "$OUT/big.list" --phrase "no such phrase" --whole | sed 's/^/  /'
  $BIN/tessaly_bench --list "$OUT/big.list" --phrase привет | sed 's/^/  /'
  if [ "$WINDOW" = 1 ]; then
    echo "  the window's longest pause while it is searched:"
    $BIN/tessaly_window_bench --list "$OUT/big.list" --phrase needle --window 2>/dev/null | sed 's/^/  /'
  fi
fi
echo
echo "load average at end: $(load)"
