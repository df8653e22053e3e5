# Helpers for the end-to-end tests: run a command, compare its exit code and
# message, and count results. Source it; it sets $work to a scratch directory
# that is removed on exit.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0 skipped=0

pass() { passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
skip() { echo "SKIP $*"; skipped=$((skipped + 1)); }

check() {  # name, expected exit code, expected message substring, command...
  local name=$1 code=$2 msg=$3
  shift 3
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [[ $got -ne $code ]] || { [[ -n $msg ]] && ! grep -qF -- "$msg" "$work/err" "$work/out"; }; then
    fail "$name: exit $got (want $code, message '$msg'), output:"
    cat "$work/out" "$work/err"
  else
    pass
  fi
}

# A command succeeds.
ok() {  # name, command...
  if "${@:2}"; then pass; else fail "$1"; fi
}

# A value is the one wanted.
check_eq() {  # name, got, want
  if [[ $2 == "$3" ]]; then pass; else fail "$1: got '$2', want '$3'"; fi
}

# The directory holds nothing but the names given.
only() {  # name, directory, names...
  local name=$1 dir=$2
  shift 2
  local left
  left=$(cd "$dir" && ls -A | grep -vxF -f <(printf '%s\n' "$@" ""))
  if [[ -n $left ]]; then fail "$name: left behind in $dir: $left"; else pass; fi
}

# One 4-byte score record: tick, command, parameter.
record() {
  printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"
  printf "\\x$(printf %02x "$2")\\x$(printf %02x "$3")"
}
# A score of one pluck (string 1) and, `ticks` ticks later, a fret record:
# frames(ticks) samples, 3000 a tick plus a half-second tail.
pluck_score() { record 0 17 $((3 * 16 + 7)) && record "$1" 1 0; }  # ticks
frames() { echo $(($1 * 3000 + 22050)); }  # ticks

# The shell's own clock, so that reading it starts no program: a busy machine
# would stretch the start of one into the time being measured.
now_ms() {
  local t=${EPOCHREALTIME/[.,]/}
  echo $((t / 1000))
}
# A pause that starts no program either: a read that times out on a pipe
# nothing writes to.
exec {nap_fd}<> <(:)
nap() { read -rt "$1" -u "$nap_fd" || true; }

# Runs a command as an unprivileged user (65534) when we are root.
as_user() {
  if [[ $(id -u) -eq 0 ]]; then setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; else "$@"; fi
}
# Makes $pub, a directory that user may enter, holding a copy of the program
# that user may run ($pub/zelvanor) and copies of the files given. Fails when
# the program cannot run as that user here.
make_public() {  # program, files...
  pub=$work/pub
  chmod 711 "$work"
  mkdir -m 755 "$pub"
  install -m 755 "$1" "$pub/zelvanor"
  shift
  local f
  for f in "$@"; do install -m 644 "$f" "$pub/"; done
  as_user "$pub/zelvanor" --version >/dev/null 2>&1
}

# Runs a command under a resource limit: `-f 16` (file size, 16 blocks of
# 1 KiB), `-v 524288` (address space, KiB), as bash's ulimit takes them.
with_limit() {  # option, value, command...
  bash -c 'ulimit "$1" "$2" && exec "${@:3}"' _ "$@"
}

# Whether a small file system can be mounted here (it needs CAP_SYS_ADMIN).
can_mount_tmpfs() { unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs "$1"' _ "$work" 2>/dev/null; }
# Runs a command with a full disk at `dir`: a 64 KiB file system mounted in a
# private mount namespace. Exits 98, saying so, when the command leaves
# anything in it; the check runs inside, before the file system goes away.
on_full_disk() {  # dir, command...
  unshare -m bash -c 'mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
    "${@:2}"; rc=$?
    left=$(ls -A "$1"); [[ -z $left ]] || { echo "left behind: $left" >&2; exit 98; }
    exit $rc' _ "$@"
}

# Whether strace can trace here.
can_strace() { command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; }
# The number of the write() call in which a command writes `bytes` bytes at
# once, for strace's inject=write:...:when=. A traced run counts, since a
# sanitizer build makes writes of its own.
write_number() {  # bytes, command...
  local bytes=$1
  shift
  strace -o "$work/trace" -e trace=write "$@" >/dev/null 2>&1
  grep '^write(' "$work/trace" | grep -n ", $bytes) = $bytes\$" | cut -d: -f1 | head -1
}
# The same for the frames of a 22050-sample piece (88200 bytes).
frame_write_number() { write_number 88200 "$@"; }  # command...
# The signals that stop a run, and for each the other one that a second
# request sends.
STOP_SIGNALS=(INT TERM HUP QUIT)
other_signal() { [[ $1 == INT ]] && echo TERM || echo INT; }  # signal

# Waits up to `seconds` for process `pid` to end; fails if it still runs then.
wait_for_exit() {  # pid, seconds
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.05
  done
  ! kill -0 "$1" 2>/dev/null
}

# Waits until `dir` holds the temporary file of a piece of `frames` frames,
# written whole, while process `pid` runs; sets wav to its path. Fails when
# the process ends first, or after 30 s.
wait_for_wav() {  # dir, frames, pid
  local i want=$((44 + $2 * 4))
  for ((i = 0; i < 600; i++)); do
    wav=$(find "$1" -name '*.wav' | head -1)
    [[ -n $wav && $(stat -c %s "$wav" 2>/dev/null) -eq $want ]] && return 0
    kill -0 "$3" 2>/dev/null || break
    sleep 0.05
  done
  return 1
}
# Milliseconds from `start` (a now_ms reading) until $wav is gone: the end of
# a run's wind-down (the process's own exit can take long in a sanitizer build).
ms_until_gone() {  # start
  local i
  for ((i = 0; i < 1000; i++)); do
    [[ -e $wav ]] || break
    nap 0.01
  done
  echo $(($(now_ms) - $1))
}

# What SDL's disk audio driver wrote to `audio`, against the temporary file
# kept as `played`. Opening the device to check for it may hand it a buffer
# of silence; more than silence means something was played.
nothing_played() {  # name, audio
  if [[ $(tr -d '\0' <"$2" | wc -c) -eq 0 ]]; then pass; else fail "$1: something was played"; fi
}
# The device received the file's frames: all of them or, when `partial`, a
# whole number of them, some but not all; after them nothing but silence. Before
# them it may have got a buffer or two of silence (SDL feeds a device silence
# until it is unpaused, right after it is opened).
check_audio() {  # name, audio, played [partial]
  local frames=$(($(stat -c %s "$3") - 44)) got lead want
  got=$(stat -c %s "$2")
  for lead in 0 4096 8192; do
    want=$frames
    if [[ ${4:-} == partial ]]; then
      ((got - lead < frames)) || { fail "$1: the whole piece was played ($got bytes)"; return; }
      want=$(((got - lead) / 4 * 4))
      ((want > 0)) || continue
    fi
    ((got - lead >= want)) || continue
    [[ $(head -c "$lead" "$2" | tr -d '\0' | wc -c) -eq 0 ]] || continue
    cmp -s -n "$want" <(tail -c +45 "$3") <(tail -c +$((lead + 1)) "$2") || continue
    [[ $(tail -c +$((lead + want + 1)) "$2" | tr -d '\0' | wc -c) -eq 0 ]] ||
      { fail "$1: something other than silence followed the frames"; return; }
    pass
    return
  done
  fail "$1: the device did not get the file's frames"
}

summary() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [[ $failed -eq 0 ]]
}

# The scores whose exports must be byte-identical on every build (Windows
# under wine, 64-bit ARM under qemu, against this machine's): plucks, records
# out of order, negative ticks, harmonics and mutes, a trailing partial
# record, random mixes. Writes DIR/NAME.bin and sets EXPORT_SCORES to the
# names, "" standing for the built-in piece.
write_export_scores() {  # directory
  local dir=$1 n i s
  { record 0 2 5; record 0 18 $((3 * 16 + 5)); record 6 1 3; record 6 17 $((15 * 16 + 15)); record 20 1 0; } >"$dir/plucks.bin"
  { record 10 3 2; record 5 19 $((2 * 16 + 7)); record 12 11 12; record 12 27 0; record 14 200 9; } >"$dir/out-of-order.bin"
  { record -1 4 7; record -1 20 $((5 * 16 + 9)); record 2 12 6; record 9 4 255; record -4 20 $((1 * 16 + 1)); } >"$dir/negative.bin"
  { record 0 6 0; record 0 22 $((7 * 16 + 6)); record 1 14 12; record 3 14 0; record 5 6 255; record 25 5 1; printf '\x05\x06'; } >"$dir/harmonics.bin"
  RANDOM=7
  for n in 1 2; do
    for i in $(seq 0 39); do
      s=$((RANDOM % 6 + 1))
      case $((RANDOM % 3)) in
        0) record $((i / 2)) $s $(((RANDOM % 13 == 0) ? 255 : RANDOM % 10)) ;;
        1) record $((i / 2)) $((s + 8)) $((RANDOM % 13)) ;;
        2) record $((i / 2)) $((s + 16)) $(((RANDOM % 15 + 1) * 16 + RANDOM % 16)) ;;
      esac
    done >"$dir/random$n.bin"
  done
  EXPORT_SCORES=("" plucks out-of-order negative harmonics random1 random2)
}

# The SHA-256 of the exports of the built-in piece and of three of the scores
# above, as every build must write them: comparing one build with another
# would miss a change of compiler, flags or maths library that moved them
# all alike. A change of the sound itself changes these on purpose: export
# again and write the new sums here, saying why in the commit.
declare -A PINNED_EXPORTS=(
  [built-in]=9fcdf29c3a57047bab159d5274b27f286ee9b2663d0d3c77ceeb9771212b50f9
  [plucks]=67702a3cda19fd04af7d8eb684dae44f9a80b7784b36e78c8afbda308162fac0
  [negative]=9c77cbbfb4ec5b5bc7ad70c8d78d0420229477edaa0dcfc3a02a0c8f47f24224
  [harmonics]=10b82e7a9e2573e9741d0fa35256de31b1bdd714f6d1c9a024ad64a9b4b67d88
)
# An export against its pinned sum, for the names pinned.
check_pinned() {  # name, file
  local want=${PINNED_EXPORTS[$1]:-} got
  [[ -n $want ]] || return 0
  got=$(sha256sum "$2" | cut -d' ' -f1)
  check_eq "$1: SHA-256 of the export" "$got" "$want"
}

# A private virtual X server; sets xvfb_pid and DISPLAY. Exits 77 (skipped),
# with the reason, when it cannot run here. -noreset: by default the server
# resets when its last client leaves, and a client connecting during that
# reset is refused ("unable to open display"); the tests' polling clients
# come and go, so the program's own connection could meet such a reset.
start_xvfb() {
  command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (tools/install-deps.sh installs it)"; exit 77; }
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ ! -s $work/display ]]; then
    echo "SKIP: Xvfb cannot run here:"; cat "$work/xvfb.log"; exit 77
  fi
  export DISPLAY=":$(cat "$work/display")"
}
