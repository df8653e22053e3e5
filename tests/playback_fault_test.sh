#!/usr/bin/env bash
# Faults on the way to the speakers, injected into real runs of the program
# without a display: the temporary directory missing, a file, unwritable or
# full; a file size limit; the temporary file deleted before or while it
# plays; stop signals while rendering, while writing, while playing, and a
# second one. Each case checks the exit code, the message and that $temp is
# left empty. The sound goes to SDL's dummy driver, or to its disk driver
# where what was played matters.
# Usage: playback_fault_test.sh ZELVANOR files|signals
# The signals are timed and so run alone (ctest label `timing`); the file
# faults assert no time and run beside other tests.
set -u
bin=$1 part=${2:-}
[[ $part == files || $part == signals ]] || { echo "usage: $0 ZELVANOR files|signals" >&2; exit 2; }
source "$(dirname "$0")/lib.sh"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0  # LeakSanitizer cannot run under strace
unset DISPLAY WAYLAND_DISPLAY TEMP Temp TMPDIR

ok=$work/ok.bin  # 0.5 s
pluck_score 0 >"$ok"
six=$work/six.bin  # 5.9 s, longer than the 3 s that play before the first poll
pluck_score 80 >"$six"
six_frames=$(frames 80)
medium=$work/medium.bin  # a second or more of rendering
pluck_score 4000 >"$medium"
audio=$work/audio.raw
quiet() { env SDL_AUDIODRIVER=dummy "$@"; }
# The program said `lines` lines (the disk driver's own notes and blank lines
# aside: a message may start on a fresh line after the terminal's bar).
said() {  # name, lines
  local n
  n=$(grep -vc -e '^CRITICAL: ' -e '^$' "$work/err")
  if [[ $n -eq $2 ]]; then pass; else fail "$1: $n lines of messages (want $2):"; cat "$work/err"; fi
}
one_line() { said "$1" 1; }
# Starts the program in the background on a score with $temp=$1; $app is its pid.
start() {  # temp, score, env...
  local t=$1 s=$2
  shift 2
  env temp="$t" "$@" "$bin" --score "$s" >"$work/out" 2>"$work/err" &
  app=$!
}
# Waits for the program to end (20 s unless told); rc is its exit code.
finish() {  # name [seconds]
  local limit=${2:-20}
  if ! wait_for_exit "$app" "$limit"; then
    fail "$1: still running after $limit s"
    kill -KILL "$app"
  fi
  wait "$app"
  rc=$?
}
expect() {  # name, exit code, message
  if [[ $rc -eq $2 ]] && { [[ -z $3 ]] || grep -qF -- "$3" "$work/err"; }; then pass; else
    fail "$1: exit $rc (want $2, message '$3'), output:"; cat "$work/out" "$work/err"
  fi
}

if [[ $part == files ]]; then
  # --- The temporary directory cannot take the file: exit 1, one line naming
  # the path and the cause, nothing left.
  check temp-missing 1 "cannot create temporary file $work/nowhere/" \
    quiet temp="$work/nowhere" "$bin" --score "$ok"
  grep -qF ".wav: No such file or directory" "$work/err" && pass || fail "temp-missing: no cause given"
  one_line temp-missing
  touch "$work/plain"
  check temp-is-a-file 1 "cannot create temporary file $work/plain/" quiet temp="$work/plain" "$bin" --score "$ok"
  grep -qF ".wav: Not a directory" "$work/err" && pass || fail "temp-is-a-file: no cause given"
  one_line temp-is-a-file

  if make_public "$bin" "$ok"; then
    mkdir -m 555 "$pub/locked"
    check temp-unwritable 1 "cannot create temporary file $pub/locked/" \
      as_user env SDL_AUDIODRIVER=dummy temp="$pub/locked" "$pub/zelvanor" --score "$pub/ok.bin"
    grep -qF ".wav: Permission denied" "$work/err" && pass || fail "temp-unwritable: no cause given"
    only temp-unwritable "$pub/locked"
  else
    skip "temp-unwritable: cannot run the program as user 65534 (no setpriv, or not allowed)"
  fi

  mkdir "$work/big"
  check temp-file-too-large 1 "cannot write $work/big/" \
    with_limit -f 16 env SDL_AUDIODRIVER=dummy temp="$work/big" "$bin" --score "$ok"
  grep -qF ".wav: File too large" "$work/err" && pass || fail "temp-file-too-large: no cause given"
  one_line temp-file-too-large
  only temp-file-too-large "$work/big"

  full=$work/full
  mkdir "$full"
  if can_mount_tmpfs; then
    check temp-disk-full 1 ".wav: No space left on device" \
      on_full_disk "$full" env SDL_AUDIODRIVER=dummy temp="$full" "$bin" --score "$ok"
    grep -qF "cannot write $full/" "$work/err" && pass || fail "temp-disk-full: path not named"
  else
    skip "temp-disk-full: cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)"
  fi

  # --- The sound device goes away after the check at start-up, before the
  # piece plays: the disk driver's output directory is removed while the piece
  # renders. Exit 1 with the no-device hint; the temporary file is deleted.
  t=$work/t-device-gone
  mkdir "$t" "$work/device"
  start "$t" "$medium" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device/audio.raw"
  for ((i = 0; i < 200; i++)); do  # the check at start-up opens the device once
    [[ -e $work/device/audio.raw ]] && break
    sleep 0.01
  done
  rm -rf "$work/device"
  finish device-gone-before-playing 300  # the whole render, slow in a sanitizer build
  expect device-gone-before-playing 1 "no sound device could be opened"
  grep -qF "use --export FILE.wav" "$work/err" && pass || fail "device-gone-before-playing: no hint"
  only device-gone-before-playing "$t"

  # --- The temporary file deleted by someone else. While it plays: the piece
  # was read whole before playing, so it plays on and the run ends normally.
  t=$work/t-del-playing
  mkdir "$t"
  rm -f "$audio"
  start "$t" "$six" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio"
  if wait_for_wav "$t" "$six_frames" "$app"; then
    for ((i = 0; i < 100; i++)); do  # until sound reaches the device
      [[ -s $audio && $(tr -d '\0' <"$audio" | head -c 1 | wc -c) -eq 1 ]] && break
      sleep 0.05
    done
    rm -f "$wav"
  fi
  finish temp-deleted-while-playing
  expect temp-deleted-while-playing 0 ""
  only temp-deleted-while-playing "$t"

  # Between writing and playing: strace holds the first pause after the write
  # (the 50 ms sleep before the player starts) for 3 s while the file goes.
  if can_strace; then
    t=$work/t-del-before
    mkdir "$t"
    start "$t" "$ok" strace -o /dev/null -e trace=clock_nanosleep,nanosleep \
      -e inject=clock_nanosleep,nanosleep:delay_enter=3000000:when=1 env SDL_AUDIODRIVER=dummy
    wait_for_wav "$t" "$(frames 0)" "$app" && rm -f "$wav"
    finish temp-deleted-before-playing
    expect temp-deleted-before-playing 1 "cannot play $t/"
    one_line temp-deleted-before-playing
    only temp-deleted-before-playing "$t"
  else
    skip "temp-deleted-before-playing: strace is missing or cannot trace here"
  fi
fi

if [[ $part == signals ]]; then
  # --- Stop signals, one row a phase: the exit code and the message wanted,
  # what reached the sound device (nothing, or some but not all of the file's
  # frames), and the most milliseconds from the signal to the end of the run
  # (while rendering, to the exit; later, to the temporary file's removal; the
  # times allow for a busy machine and a sanitizer build). Each phase is run
  # with SIGINT, SIGTERM, SIGHUP (a closed terminal) and SIGQUIT (Ctrl-\), and
  # a second signal is SIGTERM after SIGINT, SIGINT after the others.
  signal_table='
  rendering | 130 | stopped; nothing was written or played | nothing | 3000
  writing   | 0   |                                        | partial |
  playing   | 0   |                                        | partial | 800
  second    | 130 | stopped at once                        |         | 300
  '
  # Each starts the program and delivers the signal in its phase, keeps the
  # temporary file as $work/played.wav where it was written, and sets rc, and
  # dt when the row gives a time.
  signal_rendering() {  # Running is cleared at the next check point: nothing is written.
    start "$t" "$medium" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio"
    sleep 1
    t0=$(now_ms)
    kill -"$1" "$app"
    finish "$name"
    dt=$(($(now_ms) - t0))
  }
  # Starts the six-second score, heard, with the words given before the
  # program, and waits for its temporary file.
  play_six() {  # [words...]
    start "$t" "$six" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" "$@"
    wait_for_wav "$t" "$six_frames" "$app" && cp "$wav" "$work/played.wav"
  }
  signal_writing() {  # strace delivers it on the write() of the frame data.
    play_six strace -o /dev/null -e trace=write -e inject=write:signal=SIG$1:when=${nth:-0} --
    finish "$name"
  }
  signal_playing() {  # past the first 3 s that play before the first poll
    if play_six; then
      sleep 3.5
      t0=$(now_ms)
      kill -"$1" "$app"
      dt=$(ms_until_gone "$t0")
    fi
    finish "$name"
  }
  signal_second() {  # the first lands in the 3 s wait; the second ends the run at once
    if play_six; then
      sleep 0.3
      kill -"$1" "$app"
      sleep 0.3
      t0=$(now_ms)
      kill -"$(other_signal "$1")" "$app"
      dt=$(ms_until_gone "$t0")
    fi
    finish "$name"
  }

  nth=""
  if can_strace; then
    mkdir "$work/t-probe"
    nth=$(frame_write_number env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
      temp="$work/t-probe" "$bin" --score "$ok")
  fi
  while IFS='|' read -r phase code message played ms; do
    phase=${phase// /} code=${code// /} played=${played// /} ms=${ms// /}
    message=$(echo $message)  # trimmed
    [[ -n $phase ]] || continue
    if [[ $phase == writing && -z $nth ]]; then
      skip "signals while writing: strace is missing or cannot trace here"
      continue
    fi
    for sig in "${STOP_SIGNALS[@]}"; do
      name=sig$sig-$phase t=$work/t-$phase-$sig dt=""
      mkdir "$t"
      rm -f "$audio" "$work/played.wav"
      "signal_$phase" "$sig"
      expect "$name" "$code" "$message"
      if [[ -n $message ]]; then one_line "$name"; else said "$name" 0; fi
      case $played in
      nothing) nothing_played "$name" "$audio" ;;
      partial) check_audio "$name" "$audio" "$work/played.wav" partial ;;
      esac
      if [[ -n $ms ]]; then
        if [[ -n $dt ]] && ((dt < ms)); then pass; else fail "$name: took ${dt:-?} ms (at most $ms)"; fi
      fi
      only "$name" "$t"
    done
  done <<<"$signal_table"
fi

summary
