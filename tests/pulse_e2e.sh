#!/usr/bin/env bash
# The program against a real sound server: a PulseAudio daemon of the test's
# own (a null sink at 44100 Hz, 16-bit stereo; no hardware; a private runtime
# directory and home), with SDL's pulseaudio driver. The sink's monitor is
# recorded with parec: at the sink's own format nothing is resampled, so the
# recording must hold the played file's frames byte for byte.
# tests/pipewire_e2e.sh runs the same cases against PipeWire: it defines
# start_server (and cases of its own, scenario_NAME) and sources this file.
# Usage: pulse_e2e.sh SCENARIO ZELVANOR X11_PROBE   (scenarios: see the case below)
# Exit 77 (skipped) only when the server or Xvfb cannot run here at all.
set -u
scenario=$1 bin=$2 probe=$3
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
mkdir -p "$work/tmp" "$work/run" "$work/home"
chmod 700 "$work/run"
app_pid="" rec_pid="" events_pid="" xvfb_pid=""
server_pids=() helper_pids=()
[[ -v rec_options ]] || rec_options=()  # parec's, for the server's monitor
[[ -v sink_rate ]] || sink_rate=44100
# Frames of stray sound a server may play as a stream is torn down mid-play,
# after the last of the file's frames it played (PipeWire's allows one cycle).
[[ -v stop_tail ]] || stop_tail=0
stop_pid() {  # pid: ends a process this test started, and waits for it
  [[ -n $1 ]] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null
}
source "$(dirname "$0")/server_freeze.sh"
# Whether every process of the sound server still runs.
server_running() {
  local pid
  for pid in "${server_pids[@]}"; do kill -0 "$pid" 2>/dev/null || return 1; done
}
# Kills every process of the sound server at once, as a crash would.
kill_server() {
  local pid
  for pid in "${server_pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  for pid in "${server_pids[@]}"; do wait "$pid" 2>/dev/null; done
  server_pids=()
}
cleanup() {
  local pid
  [[ -n $app_pid ]] && kill -KILL "$app_pid" 2>/dev/null
  for pid in "${server_pids[@]}"; do kill -CONT "$pid" 2>/dev/null; done
  stop_cpu_hog
  stop_pid "$rec_pid"
  stop_pid "$events_pid"
  for pid in "${helper_pids[@]}" "${server_pids[@]}"; do stop_pid "$pid"; done
  stop_pid "$xvfb_pid"
  [[ -n ${KEEP:-} ]] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# Everything the server touches stays in $work; clients never start a daemon
# of their own.
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export PULSE_SERVER=unix:$work/run/pulse/native PULSE_CLIENTCONFIG=$work/client.conf
echo "autospawn = no" >"$PULSE_CLIENTCONFIG"

# The PulseAudio daemon, unless the sourcing script brought its own server.
declare -F start_server >/dev/null || start_server() {
  command -v pulseaudio >/dev/null && command -v parec >/dev/null ||
    { echo "SKIP: pulseaudio or parec is missing (tools/install-deps.sh installs them)"; exit 77; }
  # -n: none of the system's default modules (no hardware, no D-Bus); as
  # root it runs with a warning. Never exits when idle. A sink that rewinds
  # would take back what its monitor already recorded when a stream starts.
  # No shared memory: with one stream the monitor hands the recorder the
  # very blocks the program's memfd pool holds, and when that stream closed
  # PulseAudio 16 now and then aborted ("Cannot send block reference with
  # non-registered memfd ID", then an assertion in memblock_replace_import).
  # Over the socket the same frames arrive, copied.
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no \
    --high-priority=no --disable-shm=yes --log-target=stderr \
    -L "module-null-sink sink_name=zelvanor_test rate=$sink_rate format=s16le channels=2 norewinds=1" \
    -L module-native-protocol-unix 2>"$work/pulse.log" &
  server_pids=($!)
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return
    server_running || break
    sleep 0.05
  done
  echo "SKIP: the PulseAudio daemon cannot run here:"
  cat "$work/pulse.log"
  exit 77
}

# Records the sink's monitor, and notes when the program's stream comes and
# goes (seconds, from the shell's own clock).
start_recording() {
  parec "${rec_options[@]}" -d zelvanor_test.monitor --format=s16le --rate="$sink_rate" --channels=2 --raw \
    "$work/rec.raw" 2>"$work/parec.log" &
  rec_pid=$!
  { pactl subscribe | while read -r line; do
      [[ $line == *"sink-input"* ]] && echo "$EPOCHREALTIME $line"
    done; } >"$work/events" 2>/dev/null &
  events_pid=$!
  sleep 0.5  # both connected and recording before the program starts
}
stop_recording() {
  sleep 0.5  # let the monitor's last buffer reach the file
  stop_pid "$rec_pid" && rec_pid=""
  stop_pid "$events_pid" && events_pid=""
}
# Seconds on the shell's clock when the program's playback stream was
# created: the stream open once the temporary file exists (the program opens
# and closes the device once before rendering, only to see that there is one).
stream_created() {
  local t
  for _ in $(seq 1200); do
    if [[ -n $(ls -A "$work/tmp") ]]; then
      t=$(awk '$3 == "'"'new'"'" {t[$6] = $1} $3 == "'"'remove'"'" {delete t[$6]}
               END {for (i in t) print t[i]}' "$work/events")
      [[ -n $t ]] && { echo "$t"; return; }
    fi
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.025
  done
}

start() {  # score [VAR=value ...]: the program in the background
  local s=$1
  shift
  env temp="$work/tmp" SDL_AUDIODRIVER=pulseaudio "$@" "$bin" --score "$s" \
    >"$work/out" 2>"$work/err" &
  app_pid=$!
}
finish() {  # waits for the program, at most 30 s; sets rc
  wait_for_exit "$app_pid" 30 || { fail "the program hangs"; kill -KILL "$app_pid"; }
  wait "$app_pid"
  rc=$?
  app_pid=""
}
temp_is_empty() { [[ -z $(ls -A "$work/tmp") ]] || fail "left behind in \$temp: $(ls -A "$work/tmp")"; }

# The recording against the score's frames (from --export, the same bytes the
# program writes to its temporary file): silence, then the frames byte for
# byte and in order, all of them or (partial) the first ones, then silence.
# A busy machine may starve the stream for a moment: the server then plays
# silence (an underrun) and the frames go on after it; such gaps are counted,
# never anything else; `gapless` refuses them too. Prints the frames heard and
# the recording's frames from the first to the last of them.
heard_frames() {  # score whole|partial [gapless]
  "$bin" --score "$1" --export "$work/expected.wav" || { fail "export"; return; }
  python3 - "$work/rec.raw" "$work/expected.wav" "$2" "${3:-}" "$stop_tail" <<'EOF'
import sys
rec = open(sys.argv[1], "rb").read()
frames = open(sys.argv[2], "rb").read()[44:]
whole = sys.argv[3] == "whole"
gapless = sys.argv[4] == "gapless"
stop_tail = int(sys.argv[5])
zero = bytes(4)
def skip_zeros(b, i):
    while b[i:i + 4] == zero:
        i += 4
    return i
start = i = skip_zeros(rec, 0)
n = skip_zeros(frames, 0)
if i >= len(rec):
    sys.exit("no sound was recorded")
gaps = 0
while n < len(frames):
    k = min(4096, len(frames) - n)
    if rec[i:i + k] == frames[n:n + k]:
        i, n = i + k, n + k
    elif rec[i:i + 4] == frames[n:n + 4]:
        i, n = i + 4, n + 4
    elif rec[i:i + 4] == zero and skip_zeros(rec, i) < len(rec):
        j, m = skip_zeros(rec, i), skip_zeros(frames, n)
        if rec[j:j + 4] != frames[m:m + 4]:
            break
        gaps += (j - i) > (m - n)
        i, n = j, m
    else:
        break
if whole and n < len(frames):
    sys.exit(f"the recording differs from the file at frame {n // 4} of {len(frames) // 4}")
if not whole and n == len(frames):
    sys.exit("the whole piece was heard")
tail = rec[i:len(rec) - (len(rec) - i) % 4].rstrip(b"\0")
tail = tail + bytes(-len(tail) % 4)
if tail:
    # Where the stray sound comes from says whose it is: the file's frames
    # from elsewhere (a server replaying a stale buffer, or a recorder that
    # lost frames) or sound the file never held (a ramp, a mix).
    sound = tail[skip_zeros(tail, 0):]
    found = frames.find(sound[:64])
    origin = f"the file's frames at {found // 4}" if found >= 0 and found % 4 == 0 else "not the file's"
    print(f"after frame {n // 4}: {len(tail) // 4} frames of sound, {origin}", file=sys.stderr)
    if whole or len(tail) // 4 > stop_tail:
        sys.exit(f"something other than silence followed frame {n // 4} of the file")
if gaps and gapless:
    sys.exit(f"{gaps} gaps of silence in the sound")
if gaps:
    print(f"note: {gaps} underruns (the machine is busy)", file=sys.stderr)
print(n // 4, (i - start) // 4)
EOF
}

case $scenario in
exact)
  # A short score played whole: the server got the file's frames exactly,
  # and the file is gone.
  start_server
  start_recording
  pluck_score 8 >"$work/s.bin"
  start "$work/s.bin" DISPLAY= WAYLAND_DISPLAY=
  finish
  stop_recording
  check_eq "exit status (stderr: $(tail -c 300 "$work/err"))" "$rc" 0
  temp_is_empty
  read -r n _ < <(heard_frames "$work/s.bin" whole) && check_eq "frames heard" "$n" "$(frames 8)"
  [[ -n ${n:-} ]] || fail "the recording does not hold the file's frames"
  ;;
escape | close)
  # Escape, or a close request, in the polling loop: the sound ends within
  # about 0.25 s, with exactly the first frames of the file heard.
  start_xvfb
  start_server
  start_recording
  pluck_score 80 >"$work/six.bin"  # 5.9 s
  start "$work/six.bin"
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^"Zelvanor" by Tobrenk$' | head -1)
  [[ -n $win ]] || { fail "no window appeared"; cat "$work/err"; exit 1; }
  t_new=$(stream_created)
  [[ -n $t_new ]] || { fail "the program opened no stream"; cat "$work/err"; exit 1; }
  [[ $scenario == escape ]] && xdotool windowfocus --sync "$win"
  sleep 3.6  # past the first 3 seconds, into the polling loop
  # Timed from the request itself, not from the start of the tool that
  # makes it, which a busy machine can delay: the probe says when the X
  # server had the close request; xdotool sends the key as it ends, so the
  # key is timed from its return.
  if [[ $scenario == escape ]]; then
    xdotool key Escape
    t_stop=$EPOCHREALTIME
  else
    t_stop=$("$probe" close "$win")
  fi
  finish
  stop_recording
  check_eq "exit status (stderr: $(tail -c 300 "$work/err"))" "$rc" 0
  temp_is_empty
  # A server that died on the way took the stream's end with it, and the
  # check below would blame the program: say so, with the server's log.
  server_running ||
    { fail "the sound server died during the case; its logs end:"; tail -n 5 "$work"/*.log; exit 1; }
  # The piece must still be playing when the request comes.
  t_gone=$(awk '$3 == "'"'remove'"'" {t = $1} END {print t}' "$work/events")
  python3 -c "import sys; sys.exit(not $t_gone < $t_stop)" &&
    { fail "playback had ended by itself before the request"; exit 1; }
  read -r n span < <(heard_frames "$work/six.bin" partial)
  [[ -n ${n:-} ]] || { fail "the recording does not hold the file's first frames"; exit 1; }
  # The sound heard after the request: the recorded sound's length beyond
  # the time from the stream's start to the request. Beside the program's
  # stop (one 50 ms sleep and a poll), it holds what the null sink had
  # rendered ahead, which a sink that rewinds would take back, and the
  # shell's own timing of the stream's start: 0.10 to 0.16 s as a rule, now
  # and then 0.21 s. A stop one poll late, or seconds late, goes past 0.25 s.
  after=$(python3 -c "print(round($span / 44100 - ($t_stop - $t_new), 3))")
  python3 -c "import sys; sys.exit(not -0.1 <= $after <= 0.25)" ||
    fail "$after s of sound after the request (want at most 0.25 s)"
  echo "heard $((n / 441))0 ms of the file; $after s after the request"
  ;;
server-killed)
  # The server dies during playback: the program still ends, in one line,
  # with exit status 1 and its file deleted.
  start_server
  pluck_score 80 >"$work/six.bin"
  start_recording
  start "$work/six.bin" DISPLAY= WAYLAND_DISPLAY=
  [[ -n $(stream_created) ]] || { fail "the program opened no stream"; cat "$work/err"; exit 1; }
  sleep 1
  kill_server
  finish
  check_eq "exit status" "$rc" 1
  check_eq "lines of error output" "$(wc -l <"$work/err")" 1
  grep -q "^zelvanor: the sound device was lost during playback" "$work/err" ||
    fail "unclear message: $(cat "$work/err")"
  temp_is_empty
  ;;
frozen-300ms | frozen-2s)
  # The server stands still for a moment, on a busy machine: the program
  # waits for it, and the whole piece is heard. The process frozen is the
  # last one started, the one the program speaks to (PipeWire's: its
  # PulseAudio server).
  start_server
  seconds=${scenario#frozen-}
  [[ $seconds == 300ms ]] && seconds=0.3 || seconds=${seconds%s}
  check_survives_freeze "${server_pids[-1]}" "$seconds"
  ;;
frozen-7s)
  # The server stands still for longer than the program waits (5 s).
  start_server
  check_gives_up_on_freeze "${server_pids[-1]}" 7
  ;;
no-server)
  # No server and no sound card: the one-line error before rendering, whether
  # SDL is told to use PulseAudio or left to find a device itself.
  pluck_score 8 >"$work/s.bin"
  for driver in pulseaudio ""; do
    start "$work/s.bin" DISPLAY= WAYLAND_DISPLAY= SDL_AUDIODRIVER="$driver"
    finish
    check_eq "exit status (SDL_AUDIODRIVER=$driver)" "$rc" 1
    check_eq "lines of error output (SDL_AUDIODRIVER=$driver)" "$(grep -c '^zelvanor:' "$work/err")" 1
    grep -q "^zelvanor: no sound device could be opened .*; use --export FILE.wav" "$work/err" ||
      fail "unclear message: $(cat "$work/err")"
    temp_is_empty
  done
  ;;
*)
  declare -F "scenario_${scenario//-/_}" >/dev/null || { echo "unknown scenario $scenario"; exit 2; }
  "scenario_${scenario//-/_}"
  ;;
esac
summary
