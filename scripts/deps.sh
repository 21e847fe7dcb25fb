#!/usr/bin/env bash
# Installs the Debian packages Tessaly needs to build, run and test.
# Only what is missing is installed; apt-get runs through sudo when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev qt6-qpa-plugins
  libxlsxwriter-dev zlib1g-dev libarchive-dev libpoppler-cpp-dev libuchardet-dev libhyperscan-dev libisal-dev
  googletest libgtest-dev
  fonts-liberation
)
if [ "${1:-}" = "--test" ]; then
  PACKAGES+=(xvfb xauth xdotool imagemagick python3-openpyxl ripgrep ugrep poppler-utils unzip
    g++-mingw-w64-x86-64-posix clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
