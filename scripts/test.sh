#!/usr/bin/env bash
# Installs what is missing, checks that every source compiles for Windows,
# then builds and runs every test twice (a plain build, and one under
# AddressSanitizer and UndefinedBehaviorSanitizer), the end-to-end run, and
# every fuzzer (built with clang) for 20 s each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== Windows compile check"
scripts/windows_check.sh build-wincheck

echo "== plain build"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_TESTS=ON >/dev/null
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs")

echo "== sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSALY_TESTS=ON -DTESSALY_SANITIZE=ON -DTESSALY_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs")

echo "== end to end under Xvfb"
tests/e2e/run_e2e.sh build-test build-test/e2e-window.png

echo "== fuzzers, 20 s each"
scripts/fuzz.sh all 20
