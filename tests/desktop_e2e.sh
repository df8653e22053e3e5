#!/usr/bin/env bash
# The program end to end, as a user runs it: under a virtual X server for the
# window, and with SDL's disk audio driver, which consumes sound at the pace
# of a sound card and writes what it received to a file. Stop signals are
# tested without a window in playback_fault_test.sh.
# Usage: desktop_e2e.sh SCENARIO ZELVANOR X11_PROBE   (scenarios: see the case below)
# Exit 77 (skipped) only when the virtual X server cannot run at all.
set -u
scenario=$1 bin=$2 probe=$3
source "$(dirname "$0")/lib.sh"
mkdir "$work/tmp"
app_pid="" xvfb_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill -KILL "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
audio=$work/audio.raw

# A score of one pluck and a fret record `ticks` ticks later.
score() { pluck_score "$2" >"$1"; }  # file ticks

# Starts the program in the background on a score, with the temporary
# directory and the audio device file inside $work.
start() {  # score [VAR=value ...]
  local s=$1
  shift
  env temp="$work/tmp" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" "$@" \
    "$bin" --score "$s" >"$work/out" 2>"$work/err" &
  app_pid=$!
}
finish() {  # waits for the program; sets rc
  wait "$app_pid"
  rc=$?
  app_pid=""
}
find_window() {
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^"Zelvanor" by Tobrenk$' | head -1)
  [[ -n $win ]] || { fail "$scenario: no window appeared"; cat "$work/err"; exit 1; }
}
# Waits for the temporary file to exist and to be complete (`frames` frames),
# and keeps a copy of it in $work/played.wav; sets wav to its path.
wait_temp_file() {  # frames
  wait_for_wav "$work/tmp" "$1" "$app_pid" && cp "$wav" "$work/played.wav" && return
  fail "$scenario: no complete temporary file appeared in \$temp"
  exit 1
}
temp_is_empty() { only "$scenario" "$work/tmp"; }

case $scenario in
window)
  # Caption, size, place and frame of the window, the bar's colours, and the
  # piece from the temporary file to the device and the file gone at exit.
  start_xvfb
  score "$work/s.bin" 8
  start "$work/s.bin"
  find_window
  # The short run can end while the checks below still look at its window on
  # a busy machine: once the bar is drawn, the program is held still
  # (SIGSTOP) until they are done.
  for _ in $(seq 100); do
    read -r _ bar _ <<<"$("$probe" bar "$win" 2>/dev/null)"
    ((${bar:-0} > 0)) && break
    sleep 0.05
  done
  kill -STOP "$app_pid"
  check_eq caption "$(xdotool getwindowname "$win")" '"Zelvanor" by Tobrenk'
  geometry=$(xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
  check_eq "client area (left top width height, centred on 1024x768)" "$geometry" "353 369 318 29"
  props=$(xprop -id "$win" _NET_WM_WINDOW_TYPE _NET_WM_STATE WM_NORMAL_HINTS _MOTIF_WM_HINTS \
    _NET_WM_ICON | grep -v '^\s*[ █▓▒]*$')
  grep -q "_NET_WM_WINDOW_TYPE_DIALOG" <<<"$props" || fail "not a dialog window: $props"
  # Motif hints: functions move and close only; border, title and menu.
  grep -q "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a" <<<"$props" ||
    fail "minimise or maximise offered: $props"
  grep -q "_NET_WM_STATE_SKIP_TASKBAR" <<<"$props" || fail "shown in the taskbar: $props"
  grep -q "minimum size: 318 by 29" <<<"$props" && grep -q "maximum size: 318 by 29" <<<"$props" ||
    fail "resizable: $props"
  grep -q "Icon (32 x 32)" <<<"$props" || fail "no 32 x 32 icon: $props"
  read -r _ bar _ above _ below _ bg <<<"$("$probe" bar "$win")"
  ((bar > 0)) || fail "no green bar"
  check_eq "green above row 4 or below row 24" "$above $below" "0 0"
  check_eq background "$bg" "240 240 240"
  kill -CONT "$app_pid"
  wait_temp_file "$(frames 8)"
  [[ $(dirname "$wav") == "$work/tmp" ]] || fail "temporary file outside \$temp: $wav"
  finish
  check_eq "exit status" "$rc" 0
  temp_is_empty
  check_audio "$scenario" "$audio" "$work/played.wav"
  ;;
grows-then-escape)
  # A long score: watch the bar grow, then Escape stops the rendering and
  # nothing is written or played.
  start_xvfb
  score "$work/long.bin" 4000
  start "$work/long.bin"
  find_window
  # The bar starts 2 pixels wide and restarts from 0 with the rendering: look
  # for three widths in a row, each wider than the one before.
  widths=() last=-1
  for _ in $(seq 300); do
    read -r _ bar _ <<<"$("$probe" bar "$win")"
    [[ $bar != "$last" ]] && widths+=("$bar") && last=$bar
    n=${#widths[@]}
    ((n >= 3 && widths[n - 3] < widths[n - 2] && widths[n - 2] < widths[n - 1])) && break
    sleep 0.1
  done
  ((n >= 3 && widths[n - 3] < widths[n - 2] && widths[n - 2] < widths[n - 1])) ||
    fail "the bar did not grow: ${widths[*]}"
  xdotool windowfocus --sync "$win" key Escape
  t0=$(now_ms)
  finish
  dt=$(($(now_ms) - t0))
  check_eq "exit status" "$rc" 0
  # Stopped at the next check point; the proof is that nothing was written
  # or played. The time allows for a slow (sanitizer) build's exit.
  ((dt < 3000)) || fail "took $dt ms to end after Escape"
  temp_is_empty
  nothing_played "$scenario" "$audio"
  ;;
close-while-playing)
  # A close request (WM_DELETE_WINDOW) during playback: refused, the playback
  # stops at the next poll, and the file is deleted.
  start_xvfb
  score "$work/six.bin" 80  # 5.9 s
  start "$work/six.bin"
  find_window
  wait_temp_file "$(frames 80)"
  sleep 3.6  # past the first 3 seconds, into the polling loop
  # Timed from when the X server had the request.
  sent=$("$probe" close "$win")
  t0=$((${sent%.*} * 1000 + 10#${sent#*.} / 1000))
  dt=$(ms_until_gone "$t0")
  finish
  check_eq "exit status" "$rc" 0
  # Handled within one 50 ms poll, then one more sleep and poll, the stop and
  # 50 ms before the delete: about 150 ms, with room for a busy machine.
  ((dt < 800)) || fail "took $dt ms to stop and delete the file after the close request"
  temp_is_empty
  check_audio "$scenario" "$audio" "$work/played.wav" partial
  ;;
headless)
  # A display that cannot be opened: said in one line, and the same run takes
  # place without the window.
  score "$work/s.bin" 8
  start "$work/s.bin" DISPLAY=:4711 WAYLAND_DISPLAY=
  wait_temp_file "$(frames 8)"
  finish
  check_eq "exit status" "$rc" 0
  grep -q "playing without a window" "$work/err" || fail "no note about the window: $(cat "$work/err")"
  # Stderr is no terminal: neither the bar nor the clock.
  ! grep -qE $'Rendering|Playing|\r' "$work/err" || fail "progress drawn into a file: $(cat -A "$work/err")"
  temp_is_empty
  check_audio "$scenario" "$audio" "$work/played.wav"
  ;;
no-sound-device)
  score "$work/s.bin" 8
  start "$work/s.bin" DISPLAY= SDL_AUDIODRIVER=no-such-driver
  finish
  check_eq "exit status" "$rc" 1
  check_eq "lines of error output" "$(wc -l <"$work/err")" 1
  grep -q "zelvanor: no sound device could be opened .*; use --export FILE.wav to save the piece instead" \
    "$work/err" || fail "unclear message: $(cat "$work/err")"
  temp_is_empty
  # ALSA without a sound card writes eight lines of its own; they are hidden
  # unless asked for. No sound server may stand in for the card.
  if [[ -e /dev/snd ]]; then
    echo "SKIP [alsa without a card]: this machine has a sound card"
  else
    no_server=(SDL_AUDIODRIVER=alsa PULSE_SERVER=unix:/nonexistent XDG_RUNTIME_DIR="$work")
    start "$work/s.bin" DISPLAY= "${no_server[@]}"
    finish
    check_eq "ALSA without a card" "$rc $(cat "$work/err")" "1 zelvanor: no sound device could be \
opened (ALSA: Couldn't open audio device: No such file or directory, audio driver alsa); use --export \
FILE.wav to save the piece instead"
    start "$work/s.bin" DISPLAY= "${no_server[@]}" ZELVANOR_VERBOSE=1
    finish
    grep -q "^ALSA lib" "$work/err" || fail "ZELVANOR_VERBOSE=1 hid ALSA's messages: $(cat "$work/err")"
    env DISPLAY= "${no_server[@]}" "$bin" --verbose --score "$work/s.bin" 2>"$work/err"
    grep -q "^ALSA lib" "$work/err" || fail "--verbose hid ALSA's messages: $(cat "$work/err")"
  fi
  ;;
failure-dialog)
  # Started from a desktop menu, stderr goes where nobody reads it: a failure
  # is also shown in a dialog titled with the caption, which Return closes;
  # the line on stderr and the exit status stay. From a terminal: no dialog.
  start_xvfb
  score "$work/s.bin" 8
  line="zelvanor: no sound device could be opened (Audio target 'no-such-driver' not available); \
use --export FILE.wav to save the piece instead"
  start "$work/s.bin" SDL_AUDIODRIVER=no-such-driver
  dialog=""
  for _ in $(seq 400); do
    dialog=$(xwininfo -root -tree | awk '/ ""Zelvanor" by Tobrenk": / {print $1; exit}')
    [[ -n $dialog ]] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z $dialog ]]; then
    fail "$scenario: no dialog appeared"
  else
    check_eq "the line on stderr while the dialog shows" "$(cat "$work/err")" "$line"
    sleep 0.5  # mapped and waiting for keys
    xdotool windowfocus --sync "$dialog" key Return
    wait_for_exit "$app_pid" 10 || fail "$scenario: Return did not close the dialog"
  fi
  finish
  check_eq "exit status" "$rc" 1
  temp_is_empty
  # The same failure on a terminal (a pseudo-terminal from script): said
  # there only, and the program ends at once.
  timeout 20 script -qec "env temp='$work/tmp' SDL_AUDIODRIVER=no-such-driver '$bin' \
--score '$work/s.bin'" /dev/null >"$work/terminal" 2>&1
  check_eq "exit status on a terminal" "$?" 1
  grep -qF "$line" "$work/terminal" || fail "$scenario: not said on the terminal: $(cat "$work/terminal")"
  check_eq "dialogs after the run on a terminal" \
    "$(xwininfo -root -tree | grep -c ' ""Zelvanor" by Tobrenk": ')" 0
  ;;
*)
  echo "unknown scenario $scenario"
  exit 2
  ;;
esac
summary
