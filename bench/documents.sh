#!/usr/bin/env bash
# Documents and compressed files against the tools people use on them:
#   gzip logs   against ugrep -z;
#   PDFs        against pdftotext, then rg over its output, file by file;
#   .docx/.xlsx against unzip -p of the document's XML parts, then rg.
# Two at a time everywhere: Tessaly's two workers, ugrep -J2, xargs -P2.
# Line mode, case ignored; each phrase's runs are paired (Tessaly, then the
# tool), and the ratio is of the medians (at or under 1.00 is the target).
#
#   bench/documents.sh [--runs N] [--dir DIR]
# The tree (DIR, default build-bench/documents) is made by the bench itself
# on the first run: 1,000 .docx, 1,000 .xlsx, 200 PDFs of 8 pages, 200 gzip
# logs of 1 MB, and the large classes: 10 .docx of 20,000 paragraphs, 10
# .xlsx of 40,000 rows, 4 gzip logs of 50 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
dir=build-bench/documents
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    *) echo "usage: bench/documents.sh [--runs N] [--dir DIR]" >&2; exit 2 ;;
  esac
done
scripts/deps.sh --test >/dev/null  # rg, ugrep, pdftotext, unzip and the build tools
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target tessaly_document_bench >/dev/null
BIN=build-bench/bin/tessaly_document_bench
[ -f "$dir/gzbig.list" ] || "$BIN" make "$dir"

now() { date +%s%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

tool() {  # class phrase
  local class=$1 phrase=$2
  case $class in
    gz | gzbig) xargs -a "$dir/$class.list" -d '\n' ugrep -z -n -F -i -J2 -- "$phrase" ;;
    pdf) xargs -a "$dir/$class.list" -d '\n' -P2 -n1 sh -c 'pdftotext -q "$1" - | rg -n -F -i -- "$0"' "$phrase" ;;
    docx | docxbig) xargs -a "$dir/$class.list" -d '\n' -P2 -n1 sh -c 'unzip -p "$1" word/document.xml | rg -n -F -i -- "$0"' "$phrase" ;;
    xlsx | xlsxbig) xargs -a "$dir/$class.list" -d '\n' -P2 -n1 sh -c \
      'unzip -p "$1" xl/sharedStrings.xml "xl/worksheets/*.xml" | rg -n -F -i -- "$0"' "$phrase" ;;
  esac
}

worst=0 worstBig=0
printf '%-7s %-18s %9s %9s %6s %8s\n' class phrase tessaly tool ratio rows
for class in gz pdf docx xlsx gzbig docxbig xlsxbig; do
  for phrase in "Müller" "ID-999999x" "invoice customer"; do
    ts=() os=()
    rows=0
    for ((r = 0; r < runs; r++)); do
      read -r t rows < <("$BIN" search --list "$dir/$class.list" --phrase "$phrase" --runs 1)
      ts+=("$t")
      s=$(now); tool "$class" "$phrase" >/dev/null 2>&1 || true; e=$(now)
      os+=("$(awk -v n=$((e - s)) 'BEGIN {printf "%.4f", n / 1e9}')")
    done
    tm=$(printf '%s\n' "${ts[@]}" | median)
    om=$(printf '%s\n' "${os[@]}" | median)
    ratio=$(awk -v a="$tm" -v b="$om" 'BEGIN {printf "%.2f", a / b}')
    case $class in
      *big) worstBig=$(awk -v a="$ratio" -v b="$worstBig" 'BEGIN {print (a > b) ? a : b}') ;;
      *) worst=$(awk -v a="$ratio" -v b="$worst" 'BEGIN {print (a > b) ? a : b}') ;;
    esac
    printf '%-7s %-18s %9s %9s %6s %8s\n' "$class" "$phrase" "$tm" "$om" "$ratio" "$rows"
  done
done
echo "worst ratio, the tree of 1,000 .docx, 1,000 .xlsx, 200 PDFs and 200 gzip logs: $worst (target 1.00)"
echo "worst ratio, the large classes (10 .docx, 10 .xlsx, 4 gzip logs): $worstBig (target 1.00)"
