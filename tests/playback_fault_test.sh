#!/usr/bin/env bash
# Faults on the way to the speakers, injected into real runs of the program
# without a display: the temporary directory missing, a file, unwritable or
# full; a file size limit; the temporary file deleted before or while it
# plays; stop signals while rendering, while writing and while playing. Each
# case checks the exit code, the message and that $temp is left empty.
# The sound goes to SDL's dummy driver, or to its disk driver where what was
# played matters.
set -u
bin=$1
source "$(dirname "$0")/lib.sh"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0  # LeakSanitizer cannot run under strace
unset DISPLAY WAYLAND_DISPLAY TEMP Temp TMPDIR

ok=$work/ok.bin  # 0.5 s
{ record 0 1 0; record 0 17 $((3 * 16 + 7)); } >"$ok"
six=$work/six.bin  # 5.9 s, longer than the 3 s that play before the first poll
{ record 0 17 $((3 * 16 + 7)); record 80 1 0; } >"$six"
medium=$work/medium.bin  # a second or more of rendering
{ record 0 17 $((3 * 16 + 7)); record 4000 1 0; } >"$medium"
long=$work/long.bin  # many seconds of rendering
{ record 0 17 $((3 * 16 + 7)); record 16000 1 0; } >"$long"
audio=$work/audio.raw
quiet() { env SDL_AUDIODRIVER=dummy "$@"; }
heard() { env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" "$@"; }
one_line() {  # name: the program said one line (the disk driver's own notes aside)
  local n
  n=$(grep -vc '^CRITICAL: ' "$work/err")
  if [[ $n -eq 1 ]]; then pass; else fail "$1: $n lines of messages:"; cat "$work/err"; fi
}
# Something other than silence reached the device, but not the whole piece.
some_played() {  # name, frames of the piece
  local sound
  sound=$(tr -d '\0' <"$audio" | wc -c)
  if ((sound > 0 && $(stat -c %s "$audio") < $2 * 4)); then pass; else
    fail "$1: $sound bytes of sound in $(stat -c %s "$audio") received (piece: $(($2 * 4)) bytes)"
  fi
}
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
  for ((i = 0; i < limit * 20; i++)); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$app" 2>/dev/null; then
    fail "$1: still running after $limit s"
    kill -KILL "$app"
  fi
  wait "$app"
  rc=$?
}
# Waits until the temporary file in $1 is complete for a piece of $2 frames.
wait_written() {  # dir, frames
  for ((i = 0; i < 600; i++)); do
    wav=$(find "$1" -name '*.wav' | head -1)
    [[ -n $wav && $(stat -c %s "$wav" 2>/dev/null) -eq $((44 + $2 * 4)) ]] && return 0
    kill -0 "$app" 2>/dev/null || break
    sleep 0.05
  done
  return 1
}
expect() {  # name, exit code, message
  if [[ $rc -eq $2 ]] && { [[ -z $3 ]] || grep -qF -- "$3" "$work/err"; }; then pass; else
    fail "$1: exit $rc (want $2, message '$3'), output:"; cat "$work/out" "$work/err"
  fi
}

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

pub=$work/pub
chmod 711 "$work"
mkdir -m 755 "$pub"
install -m 755 "$bin" "$pub/zelvanor"
install -m 644 "$ok" "$pub/ok.bin"
mkdir -m 555 "$pub/locked"
as_user() {
  if [[ $(id -u) -eq 0 ]]; then setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; else "$@"; fi
}
if as_user "$pub/zelvanor" --version >/dev/null 2>&1; then
  check temp-unwritable 1 "cannot create temporary file $pub/locked/" \
    as_user env SDL_AUDIODRIVER=dummy temp="$pub/locked" "$pub/zelvanor" --score "$pub/ok.bin"
  grep -qF ".wav: Permission denied" "$work/err" && pass || fail "temp-unwritable: no cause given"
  only temp-unwritable "$pub/locked"
else
  skip "temp-unwritable: cannot run the program as user 65534 (no setpriv, or not allowed)"
fi

mkdir "$work/big"
check temp-file-too-large 1 "cannot write $work/big/" \
  quiet temp="$work/big" bash -c 'ulimit -f 16; exec "$@"' _ "$bin" --score "$ok"
grep -qF ".wav: File too large" "$work/err" && pass || fail "temp-file-too-large: no cause given"
one_line temp-file-too-large
only temp-file-too-large "$work/big"

full=$work/full
mkdir "$full"
if unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs "$1"' _ "$full" 2>/dev/null; then
  check temp-disk-full 1 ".wav: No space left on device" \
    quiet temp="$full" unshare -m bash -c 'mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
      "${@:2}"; rc=$?
      left=$(ls -A "$1"); [[ -z $left ]] || { echo "left behind: $left" >&2; exit 98; }
      exit $rc' _ "$full" "$bin" --score "$ok"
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
if wait_written "$t" $((80 * 3000 + 22050)); then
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
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  t=$work/t-del-before
  mkdir "$t"
  start "$t" "$ok" strace -o /dev/null -e trace=clock_nanosleep,nanosleep \
    -e inject=clock_nanosleep,nanosleep:delay_enter=3000000:when=1 env SDL_AUDIODRIVER=dummy
  wait_written "$t" 22050 && rm -f "$wav"
  finish temp-deleted-before-playing
  expect temp-deleted-before-playing 1 "cannot play $t/"
  one_line temp-deleted-before-playing
  only temp-deleted-before-playing "$t"
else
  skip "temp-deleted-before-playing: strace is missing or cannot trace here"
fi

# --- Stop signals.
# While rendering: the run ends at the next check point, nothing is written
# or played, exit 130.
for sig in INT TERM; do
  t=$work/t-render-$sig
  mkdir "$t"
  start "$t" "$long" SDL_AUDIODRIVER=dummy
  sleep 1
  kill -"$sig" "$app"
  finish "sig$sig-while-rendering"
  expect "sig$sig-while-rendering" 130 "stopped"
  one_line "sig$sig-while-rendering"
  only "sig$sig-while-rendering" "$t"
done

# While writing: playback starts all the same, about 3 s are heard, then the
# file is deleted; exit 0, since the piece was played. strace delivers the
# signal on the write() of the frame data; a first traced run finds which
# write that is.
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  t=$work/t-probe
  mkdir "$t"
  heard temp="$t" strace -o "$work/trace" -e trace=write "$bin" --score "$ok" 2>/dev/null
  nth=$(grep '^write(' "$work/trace" | grep -n ', 88200) = 88200$' | cut -d: -f1)
  for sig in INT TERM; do
    t=$work/t-write-$sig
    mkdir "$t"
    rm -f "$audio"
    start "$t" "$six" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
      strace -o /dev/null -e trace=write -e inject=write:signal=SIG$sig:when=${nth:-0} --
    finish "sig$sig-while-writing"
    expect "sig$sig-while-writing" 0 ""
    some_played "sig$sig-while-writing" $((80 * 3000 + 22050))
    only "sig$sig-while-writing" "$t"
  done
else
  skip "signals while writing: strace is missing or cannot trace here"
fi

# While playing (past the first 3 s): playback stops at the next poll, the
# file is deleted, exit 0.
for sig in INT TERM; do
  t=$work/t-play-$sig
  mkdir "$t"
  rm -f "$audio"
  start "$t" "$six" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio"
  if wait_written "$t" $((80 * 3000 + 22050)); then
    sleep 3.5
    kill -"$sig" "$app"
  fi
  finish "sig$sig-while-playing"
  expect "sig$sig-while-playing" 0 ""
  some_played "sig$sig-while-playing" $((80 * 3000 + 22050))
  only "sig$sig-while-playing" "$t"
done

summary
