#!/usr/bin/env bash
# The program against PipeWire, as today's Linux desktops run it: SDL's
# pulseaudio driver talks to pipewire-pulse, WirePlumber links the stream to a
# null sink. The server is the test's own (a private runtime directory, home,
# state and configuration; no hardware, no D-Bus), and the cases
# are pulse_e2e.sh's, which this script sources with its server in place of
# the PulseAudio daemon; see there. Cases of PipeWire's own:
#   busy      the recording exact in 5 runs of 5 of a 10-second piece while
#             one core is kept busy, at PipeWire's default quantum limits: a
#             stream that asks for a short cycle loses frames here
#   rate-48000  a graph at 48 kHz, the usual desktop rate: the piece is
#             resampled, so it is checked for its length, not byte for byte
# Usage: pipewire_e2e.sh SCENARIO ZELVANOR X11_PROBE
# Exit 77 (skipped), with the reason, only when PipeWire or Xvfb cannot run here.

# The graph's clock and the sink's rate; 44100 unless a case asks for the
# usual desktop rate.
sink_rate=44100
[[ $1 == rate-48000 ]] && sink_rate=48000

# Writes the configuration under $XDG_CONFIG_HOME (not PIPEWIRE_CONFIG_DIR,
# which would hide the clients' own configuration) and starts pipewire, then
# WirePlumber and pipewire-pulse; ready once the null sink is there.
start_server() {
  local c
  for c in pipewire pipewire-pulse wireplumber pactl parec; do
    command -v "$c" >/dev/null ||
      { echo "SKIP: $c is missing (tools/install-deps.sh installs it)"; exit 77; }
  done
  export XDG_STATE_HOME=$work/home/.local/state
  unset DBUS_SESSION_BUS_ADDRESS PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR
  mkdir -p "$XDG_CONFIG_HOME/pipewire" "$XDG_CONFIG_HOME/wireplumber/main.lua.d" "$XDG_STATE_HOME"
  # PipeWire's default quantum limits as Debian ships them (16 to 2048
  # frames, 1024 by default), without the raised minimum it takes in a
  # virtual machine. No hardware: a dummy driver clocks the graph.
  # The realtime module as Debian ships it, in the server and in each of its
  # clients: a desktop's PipeWire runs its audio threads at realtime priority
  # (through RTKit, or directly where it may, as root does), and
  # pipewire-pulse's node for a stream is one of them. Without it that node
  # missed a cycle now and then with a core busy, and a quantum of the
  # program's frames was lost however much the program had handed over.
  local rt_module='  { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }'
  cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf" <<EOF
context.properties = {
  core.daemon = true
  core.name = pipewire-0
  link.max-buffers = 16
  default.clock.rate = $sink_rate
  default.clock.allowed-rates = [ $sink_rate ]
  default.clock.quantum = 1024
  default.clock.min-quantum = 16
  default.clock.max-quantum = 2048
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.* = support/libspa-support
}
context.modules = [
$rt_module
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-access }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
  { name = libpipewire-module-session-manager }
]
context.objects = [
  { factory = spa-node-factory
    args = { factory.name = support.node.driver node.name = Dummy-Driver
             node.group = pipewire.dummy priority.driver = 20000 } }
]
EOF
  # What a client of the graph loads: pipewire-pulse and WirePlumber.
  local client_libs='context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.* = support/libspa-support
}'
  local client_modules="$rt_module"'
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }'
  # The PulseAudio side: only the test's null sink, at the graph's rate.
  cat >"$XDG_CONFIG_HOME/pipewire/pipewire-pulse.conf" <<EOF
$client_libs
context.modules = [
$client_modules
  { name = libpipewire-module-protocol-pulse args = { } }
]
pulse.properties = { server.address = [ "unix:native" ] }
pulse.cmd = [
  { cmd = "load-module" args = "module-null-sink sink_name=zelvanor_test rate=$sink_rate format=s16le channels=2 channel_map=front-left,front-right" }
]
EOF
  # WirePlumber links the streams (without it the program's stream never
  # connects): no device monitors, and no D-Bus portal, without which it
  # would exit.
  cat >"$XDG_CONFIG_HOME/wireplumber/wireplumber.conf" <<EOF
context.properties = { log.level = 2 wireplumber.script-engine = lua-scripting }
$client_libs
context.modules = [
$client_modules
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-session-manager }
]
wireplumber.components = [
  { name = libwireplumber-module-lua-scripting, type = module }
  { name = main.lua, type = config/lua }
  { name = policy.lua, type = config/lua }
]
EOF
  cat >"$XDG_CONFIG_HOME/wireplumber/main.lua.d/60-zelvanor-test.lua" <<'EOF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
EOF
  pipewire >"$work/pipewire.log" 2>&1 &
  server_pids+=($!)
  wait_for_server "$XDG_RUNTIME_DIR/pipewire-0" || return
  wireplumber >"$work/wireplumber.log" 2>&1 &
  server_pids+=($!)
  pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 &
  server_pids+=($!)
  wait_for_server sink
}

# Waits up to 10 s for the socket (a path) or the null sink ("sink") while
# every server process runs; exits 77 with their logs when one does not.
wait_for_server() {  # what
  for _ in $(seq 200); do
    if [[ $1 == sink ]]; then
      pactl list short sinks 2>/dev/null | grep -q zelvanor_test && return
    else
      [[ -S $1 ]] && return
    fi
    server_running || break
    sleep 0.05
  done
  echo "SKIP: PipeWire cannot run here:"
  tail -n 5 "$work"/pipewire*.log "$work/wireplumber.log" 2>/dev/null
  exit 77
}

# With parec's default latency, the end of the recording is lost when it
# is stopped.
rec_options=(--latency-msec=50)
# Now and then, with the machine busy, the recording of a stop held sound
# after the last of the file's frames heard that was not silence; the checker
# names its origin. A stray cycle at the stream's teardown is the server's,
# not the program's: the same stop against PulseAudio stays exact.
stop_tail=2048

# The latency PipeWire gave the program's stream (node.latency, "FRAMES/RATE"),
# once it shows; empty when it does not within 5 s. Ask once the stream exists.
stream_latency() {
  local latency end=$((SECONDS + 5))
  while ((SECONDS < end)); do
    latency=$(pw-dump 2>/dev/null | python3 -c '
import json, sys
for o in json.JSONDecoder().raw_decode(sys.stdin.read().lstrip())[0]:
    p = (o.get("info") or {}).get("props") or {}
    if p.get("application.process.binary") == "zelvanor" and p.get("node.latency"):
        print(p["node.latency"])
        break')
    [[ -n $latency ]] && { echo "$latency"; return; }
    sleep 0.05
  done
}

scenario_busy() {
  command -v stress-ng >/dev/null ||
    { echo "SKIP: stress-ng is missing (tools/install-deps.sh installs it)"; exit 77; }
  start_server
  pluck_score 136 >"$work/ten.bin"  # 9.75 s
  stress-ng --cpu 1 --timeout 600 >/dev/null 2>&1 &
  helper_pids+=($!)
  local run latency n
  for run in 1 2 3 4 5; do
    start_recording
    start "$work/ten.bin" DISPLAY= WAYLAND_DISPLAY=
    if [[ $run == 1 ]]; then
      # A stream asking for a short cycle pulls the whole graph down to it:
      # at least 1024 frames at 44100 Hz leaves the margin a busy machine needs.
      [[ -n $(stream_created) ]] && latency=$(stream_latency)
      echo "node.latency of the program's stream: ${latency:-none}"
      [[ -n $latency ]] && ((${latency%/*} >= 1024)) ||
        fail "the stream asks for a cycle of ${latency:-no} frames (want at least 1024/44100)"
    fi
    finish
    stop_recording
    check_eq "exit status, run $run (stderr: $(tail -c 300 "$work/err"))" "$rc" 0
    n=""
    read -r n _ < <(heard_frames "$work/ten.bin" whole gapless)
    check_eq "frames heard whole and without a gap, run $run" "$n" "$(frames 136)"
  done
  temp_is_empty
}

# The graph at 48 kHz resamples the piece, so no frame arrives as it was
# written: the sound must start and end where the file's does, in time.
scenario_rate_48000() {
  start_server
  pluck_score 40 >"$work/s.bin"  # 3.2 s
  start_recording
  start "$work/s.bin" DISPLAY= WAYLAND_DISPLAY=
  finish
  stop_recording
  check_eq "exit status (stderr: $(tail -c 300 "$work/err"))" "$rc" 0
  temp_is_empty
  "$bin" --score "$work/s.bin" --export "$work/expected.wav" || { fail "export"; return; }
  # Seconds from the first to the last frame louder than -50 dBFS, in the file
  # and in the recording; a piece cut short or stretched differs by more than
  # the resampler's few frames.
  local lengths want got
  lengths=$(python3 - "$work/expected.wav" "$work/rec.raw" <<'EOF'
import array, sys
def span(data, rate):
    a = array.array("h", data)
    loud = [i // 2 for i, v in enumerate(a) if abs(v) > 100]
    return (loud[-1] - loud[0]) / rate if loud else 0.0
print(round(span(open(sys.argv[1], "rb").read()[44:], 44100), 3),
      round(span(open(sys.argv[2], "rb").read(), 48000), 3))
EOF
)
  read -r want got <<<"$lengths"
  echo "sound lasts $want s in the file, $got s in the recording at 48 kHz"
  python3 -c "import sys; sys.exit(not abs($got - $want) <= 0.005)" ||
    fail "the recording's sound lasts $got s, the file's $want s"
}

source "$(dirname "${BASH_SOURCE[0]}")/pulse_e2e.sh"
