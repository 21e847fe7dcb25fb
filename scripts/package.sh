#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, makes a Release build
# in build-release/ and runs `cpack -G DEB` there. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
(cd build-release && cpack -G DEB >/dev/null)
ls "$PWD"/build-release/tessaly_*.deb
