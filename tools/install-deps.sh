#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages a command needs, when missing. One set
# per kind of work, so that playing the piece does not bring the test world:
#   tools/install-deps.sh              build and play (the default set)
#   tools/install-deps.sh --test       make test, test-package, test-sanitize, fuzz
#   tools/install-deps.sh --windows    make test-windows (about 1.1 GB)
#   tools/install-deps.sh --arm        make test-arm
#   tools/install-deps.sh --web        make web, test-web
# Several sets may be given at once (make check: all of them); the default
# set always comes with them, as every other build needs the native one.
# The README gives each set's size, measured on a fresh Debian 12.
set -euo pipefail

# Build and play: compiler, CMake, make, SDL2 for the window and the sound,
# Xlib for the window's frame hints; the LV2 headers and libsamplerate for
# the plugin. The build runs only programs it builds itself (and gzip, which
# every Debian has).
default=(cmake g++ make pkg-config libsdl2-dev libx11-dev lv2-dev libsamplerate0-dev)
# Tests: GoogleTest, sox, a virtual X server (with the fonts SDL's message
# boxes draw with), xdotool and the X utilities to look at the window,
# ImageMagick to decode the icons, the desktop entry checker, Python for the
# piece's generator and the terminal test. Hardening: clang and its runtime
# for the fuzz targets (the unversioned libclang-rt-dev comes with the
# unversioned clang from the same source, so the two are always the same
# version), strace to inject faults. Install: groff to render the manual
# pages without a warning, appstream to validate the metainfo,
# bash-completion to load the completions. Real sound servers: PulseAudio and
# its recorder (parec), PipeWire with its PulseAudio server and session
# manager. The package: dpkg-shlibdeps (dpkg-dev) for its dependencies,
# lintian to check it. MIDI and notation: abcmidi, lilypond. Load beside the
# timing-bound tests (make test-under-load): stress-ng. The LV2 plugin: lilv
# for the tests' host, its tools (lv2ls, lv2info), and sord_validate (sordi),
# which lv2_validate runs.
test=(libgtest-dev sox xvfb xfonts-base xdotool x11-utils imagemagick desktop-file-utils python3
  clang libclang-rt-dev util-linux bsdutils strace
  groff-base appstream bash-completion
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
  dpkg-dev file lintian
  abcmidi lilypond stress-ng
  liblilv-dev lilv-utils sordi)
# The Windows build: mingw-w64, GoogleTest's sources to build for it, and for
# its tests wine, a virtual display and GStreamer. Wine's X11 driver and fonts
# come as its recommendations.
windows=(libgtest-dev g++-mingw-w64-x86-64-posix wine64
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good xvfb xdotool imagemagick bc)
# 64-bit ARM: the cross compiler and qemu-user to run its programs
# (GoogleTest is built for ARM from libgtest-dev's sources).
arm=(libgtest-dev g++-aarch64-linux-gnu qemu-user)
# The web page: emscripten to build it (and GoogleTest's sources for its wasm
# test), nodejs and npm for the tests' runner (puppeteer-core from the npm
# registry), chromium to run the page in. A node from elsewhere brings its own
# npm, which Debian's npm conflicts with.
web=(emscripten googletest nodejs chromium)
command -v npm >/dev/null || web+=(npm)

usage() {
  echo "usage: $0 [--test] [--windows] [--arm] [--web]" >&2
  exit 2
}
sets=(default)
for arg in "$@"; do
  case $arg in
    --test | --windows | --arm | --web) sets+=("${arg#--}") ;;
    *) usage ;;
  esac
done

missing_of() {  # set name: prints its packages that are not installed
  local -n list=$1
  local p
  for p in "${list[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=""
for set in "${sets[@]}"; do
  mapfile -t missing < <(missing_of "$set")
  [[ ${#missing[@]} -eq 0 ]] && continue
  echo "Installing ($set): ${missing[*]}"
  if [[ -z $updated ]]; then
    $sudo apt-get update -q
    updated=yes
  fi
  options=(--no-install-recommends)
  [[ $set == windows ]] && options=()  # wine's X11 driver and fonts are recommendations
  $sudo apt-get install -y -q "${options[@]}" "${missing[@]}"
done
