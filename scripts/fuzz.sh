#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one (or all) for a while.
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
# Every target is built, whichever runs, so one that stops building fails.
# New findings land in build-fuzz/findings/TARGET; a crashing input is
# written to the current folder. Keep a fixed crash as a regression case in
# tests/fuzz/corpus/TARGET/regression-<what>.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-all}
seconds=${2:-600}
scripts/deps.sh --test
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_FUZZ=ON -DTESSALY_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"
if [ "$target" = all ]; then
  targets=$(cd tests/fuzz/corpus && ls)
else
  targets=$target
fi
for t in $targets; do
  mkdir -p "build-fuzz/findings/$t"
  echo "== fuzz_$t for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=0 build-fuzz/bin/fuzz_"$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    "build-fuzz/findings/$t" "tests/fuzz/corpus/$t"
done
