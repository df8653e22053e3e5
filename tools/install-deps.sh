#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build and the tests need, when missing.
# With --windows: what the Windows build needs instead (mingw-w64, and wine,
# a virtual display and GStreamer for its tests; about 1.1 GB).
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libsdl2-dev sox)
options=(--no-install-recommends)
if [[ ${1:-} == --windows ]]; then
  packages=(cmake g++ make libgtest-dev g++-mingw-w64-x86-64-posix wine64
            gstreamer1.0-plugins-base gstreamer1.0-plugins-good xvfb xdotool imagemagick bc)
  options=()  # wine's X11 driver and fonts come as its recommendations
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q "${options[@]}" "${missing[@]}"
