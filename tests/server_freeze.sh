# Freezing a sound server in the middle of a piece, for the end-to-end tests
# of each server. Source it from a test that defines, for its own server:
#   start SCORE VAR=value...   the program in the background ($app_pid)
#   finish                     waits for it; sets rc
#   start_recording, stop_recording, stream_created, heard_frames SCORE whole,
#   temp_is_empty, score FILE TICKS, and $work (fail and check_eq come
#   from tests/lib.sh)
# (tests/pulse_e2e.sh does). The server's process is frozen with SIGSTOP and
# let go with SIGCONT, as a device switch, a reconnecting headset or a
# starved server holds a stream up on a desktop.

hog_pid=""
# Every core busy at the tests' own priority, for at most `seconds`.
start_cpu_hog() {  # seconds
  command -v stress-ng >/dev/null || { echo "SKIP: stress-ng is missing"; exit 77; }
  stress-ng --cpu "$(nproc)" --timeout "$1" --quiet >/dev/null 2>&1 &
  hog_pid=$!
}
stop_cpu_hog() {
  [[ -n $hog_pid ]] || return 0
  kill "$hog_pid" 2>/dev/null
  wait "$hog_pid" 2>/dev/null
  hog_pid=""
}

# Holds process `pid` still for `seconds`, then lets it go on.
freeze_process() {  # pid seconds
  kill -STOP "$1" || return
  sleep "$2"
  kill -CONT "$1"
}

# Plays a 10-second score and freezes the server `seconds` long, 4 s after
# the stream was created (past the first 3 s, into the polling loop).
# `load`: a CPU hog runs beside it all the while. Sets rc.
play_through_freeze() {  # server_pid seconds [load]
  score "$work/ten.bin" 140
  start_recording
  [[ ${3:-} == load ]] && start_cpu_hog 40
  start "$work/ten.bin" DISPLAY= WAYLAND_DISPLAY=
  [[ -n $(stream_created) ]] || { fail "the program opened no stream"; cat "$work/err"; return 1; }
  sleep 4
  freeze_process "$1" "$2"
  finish
  stop_cpu_hog
  stop_recording
  return 0
}

# A freeze shorter than the program waits for: the whole piece is heard, in
# order (with silence where the server stood still), exit 0, no file left.
check_survives_freeze() {  # server_pid seconds
  play_through_freeze "$1" "$2" load || return
  check_eq "exit status (stderr: $(tail -c 300 "$work/err"))" "$rc" 0
  check_eq "lines of error output" "$(wc -l <"$work/err")" 0
  temp_is_empty
  local n
  read -r n _ < <(heard_frames "$work/ten.bin" whole)
  check_eq "frames heard" "${n:-none}" $((140 * 3000 + 22050))
}

# A freeze longer than that: the program gives up on the device in one line,
# exit status 1, its file deleted.
check_gives_up_on_freeze() {  # server_pid seconds
  play_through_freeze "$1" "$2" || return
  check_eq "exit status" "$rc" 1
  check_eq "lines of error output" "$(wc -l <"$work/err")" 1
  grep -q "^zelvanor: the sound device was lost during playback.*; use --export FILE.wav" \
    "$work/err" || fail "unclear message: $(cat "$work/err")"
  temp_is_empty
}
