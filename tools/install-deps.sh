#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build and the tests need, when missing.
set -euo pipefail
# Build: compiler, CMake, SDL2 for the window and the sound, Xlib for a test
# helper. Tests: GoogleTest, sox, a virtual X server with xdotool and the X
# utilities to look at the window, ImageMagick to decode the icons, the
# desktop entry checker, and Python to check the piece's generator.
# Hardening: clang and its runtime for the fuzz targets (the unversioned
# libclang-rt-dev comes with the unversioned clang from the same source, so
# the two are always the same version), strace to inject faults. Install:
# groff to render the manual pages without a warning, appstream to validate
# the metainfo, bash-completion to load the completions. A real sound server:
# PulseAudio and its recorder (parec). The package: dpkg-shlibdeps (dpkg-dev)
# for its dependencies, lintian to check it.
packages=(cmake g++ make pkg-config libgtest-dev libsdl2-dev libx11-dev sox
  xvfb xdotool x11-utils imagemagick desktop-file-utils python3
  clang libclang-rt-dev util-linux bsdutils strace
  groff-base appstream bash-completion
  pulseaudio pulseaudio-utils dpkg-dev file lintian)
# Tests: PipeWire as desktops run it (pipewire-pulse, WirePlumber as its
# session manager), stress-ng to keep a core busy meanwhile, and the X fonts
# SDL's message boxes draw with.
packages+=(pipewire pipewire-pulse wireplumber stress-ng xfonts-base)
options=(--no-install-recommends)
# The web page: emscripten to build it (and GoogleTest's sources for its wasm
# test), nodejs and npm for the tests' runner (puppeteer-core from the npm
# registry), chromium to run the page in. A node from elsewhere brings its own
# npm, which Debian's npm conflicts with.
packages+=(emscripten googletest nodejs chromium)
command -v npm >/dev/null || packages+=(npm)
# With --windows: what the Windows build needs instead: mingw-w64, and for its
# tests wine, a virtual display and GStreamer (about 1.1 GB).
if [[ ${1:-} == --windows ]]; then
  packages=(cmake g++ make libgtest-dev g++-mingw-w64-x86-64-posix wine64
            gstreamer1.0-plugins-base gstreamer1.0-plugins-good xvfb xdotool imagemagick bc)
  options=()  # wine's X11 driver and fonts come as its recommendations
fi
# With --arm: the 64-bit ARM cross compiler and qemu-user to run its programs
# (GoogleTest is built for ARM from libgtest-dev's sources).
if [[ ${1:-} == --arm ]]; then
  packages=(cmake g++ make libgtest-dev g++-aarch64-linux-gnu qemu-user)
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
