#!/usr/bin/env bash
# Runs a command in a wine session for the Windows tests: a wine prefix of its
# own (made on first use, about 15 s), a virtual display, and a silent ALSA
# device that plays in real time, so DirectShow has a sound card to render to.
# Usage: tools/wine-session.sh SESSION_DIR COMMAND...
# Leaves no process behind: the wine server and the display end with it.
set -euo pipefail
session=$(realpath -m "$1")
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[[ -x $wine ]] || { echo "wine-session: wine64 is missing; run tools/install-deps.sh --windows" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "wine-session: Xvfb is missing; run tools/install-deps.sh --windows" >&2; exit 1; }

mkdir -p "$session"
export WINEPREFIX=$session/prefix WINEDEBUG=-all WINE=$wine
# No .NET or HTML engine: wine would offer to download them.
export WINEDLLOVERRIDES="mscoree=;mshtml="
# The null device plays nothing but takes the sound at its real pace.
export ALSA_CONFIG_PATH=$session/null-sound.conf
printf 'pcm.!default { type null }\nctl.!default { type null }\n' >"$ALSA_CONFIG_PATH"

display_file=$session/display
# -noreset: a client connecting while the server resets after its last
# client left is refused, and wine's processes come and go.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" 2>"$session/xvfb.log" &
xvfb=$!
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  [[ -s $display_file ]] && break
  sleep 0.05
done
[[ -s $display_file ]] || { echo "wine-session: Xvfb did not start" >&2; cat "$session/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$display_file")

if [[ ! -e $WINEPREFIX/.zelvanor-ready ]]; then
  echo "wine-session: making the wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  # Without a window manager wine then draws the frame and caption itself.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  "$wineserver" -w
  touch "$WINEPREFIX/.zelvanor-ready"
fi

"$@"
