#!/usr/bin/env bash
# Every check the project has: the tests, the .deb (installed and removed
# again when run as root), the same tests under AddressSanitizer +
# UndefinedBehaviorSanitizer, each fuzz target for a bounded time, the
# Windows program tested under wine, the 64-bit ARM build tested under qemu,
# and the web page in a headless browser.
#
# The steps run in two lanes, so that the cores work while tests wait on the
# real time (playback, sound servers, wine, a browser):
# - the foreground lane, at normal priority, runs every step where a clock
#   or a real-time wait is part of the test, one after another;
# - the background lane runs the builds and the tests that only compute, at
#   idle priority (SCHED_IDLE, and the idle I/O class): the kernel gives it a
#   core only when nothing in the foreground wants one, so a timed test still
#   has the machine to itself.
# A step that needs another's result waits for it. Each step's output goes to
# $CHECK_LOGS/STEP.log (build-check/ by default) and is shown when the step
# fails; the table at the end gives each step's lane, start, wall time and
# CPU time (user + system of every process it waited for), so a step whose
# CPU time is far below its wall time waits rather than works
# (docs/testing.md).
set -euo pipefail
cd "$(dirname "$0")/.."
# Everything any step runs, installed at once (one apt-get update).
./tools/install-deps.sh --test --windows --arm --web

logs=${CHECK_LOGS:-build-check}
rm -rf "$logs"
mkdir -p "$logs"
origin=$EPOCHREALTIME
# Each background job gets its own process group (job control), so a failure
# stops the other lane with everything it started.
set -m

ms_since() {  # EPOCHREALTIME value -> milliseconds since then
  local a=${1/[.,]/} b=${EPOCHREALTIME/[.,]/}
  echo $(((b - a) / 1000))
}
to_cs() {  # 1m2.345s -> centiseconds
  local m=${1%%m*} s=${1#*m}
  s=${s%s}
  local whole=${s%.*} frac=${s#*.}
  echo $((10#$m * 6000 + 10#$whole * 100 + 10#${frac:0:2}))
}
seconds() {  # milliseconds or centiseconds -> s with one decimal
  local v=$1 per=$2
  printf '%d.%d' $((v / per)) $((v % per * 10 / per))
}

# step LANE NAME COMMAND...: runs the command, its output in NAME.log; then
# NAME.row holds its line of the table and NAME.rc its exit status.
step() {
  local lane=$1 name=$2
  shift 2
  local start_ms rc=0 user sys
  start_ms=$(ms_since "$origin")
  local t0=$EPOCHREALTIME
  echo "=== $name: started ($lane lane, at $((start_ms / 1000)) s)"
  # `times` in the subshell reports the CPU time of the processes it waited for.
  ("$@" >"$logs/$name.log" 2>&1; status=$?; times >"$logs/$name.times"; exit "$status") || rc=$?
  local wall_ms
  wall_ms=$(ms_since "$t0")
  { read -r _ _; read -r user sys; } <"$logs/$name.times"
  local cpu=$(($(to_cs "$user") + $(to_cs "$sys")))
  echo "$cpu" >"$logs/$name.cpu"
  printf '| %s | %s | %s | %s | %s |\n' "$name" "$lane" "$(seconds "$start_ms" 1000)" \
    "$(seconds "$wall_ms" 1000)" "$(seconds "$cpu" 100)" >"$logs/$name.row"
  echo "$rc" >"$logs/$name.rc"
  if ((rc == 0)); then
    echo "=== $name: passed in $(seconds "$wall_ms" 1000) s ($(seconds "$cpu" 100) s of CPU)"
  else
    echo "=== $name: FAILED (exit $rc) after $(seconds "$wall_ms" 1000) s; its output:"
    cat "$logs/$name.log"
  fi
  return "$rc"
}
# Waits until the other lane has finished a step; fails when that step did.
await() {  # name
  until [[ -e $logs/$1.rc ]]; do
    if [[ -n ${background:-} ]] && ! kill -0 "$background" 2>/dev/null; then
      [[ -e $logs/$1.rc ]] || { echo "=== the background lane ended before '$1'"; return 1; }
    fi
    sleep 1
  done
  [[ $(<"$logs/$1.rc") == 0 ]]
}

# The background lane: builds first, in the order the foreground needs them,
# then the tests that only compute (ctest's label `live` marks the others).
# Every build but the sanitizer's and the fuzzers' runs the native build's
# zelvanor-score, so those wait for it; BUILT=1 keeps make from building a
# tree that another step builds or uses (Makefile).
(
  chrt --idle -p 0 "$BASHPID" >/dev/null
  ionice -c 3 -p "$BASHPID" 2>/dev/null || true
  step background "sanitizer build" make build-sanitize
  step background "fuzz build" make build-fuzz
  await "native build"
  step background "windows build" make build-windows BUILT=1
  step background "web build" make build-web-tests BUILT=1
  step background "tests that compute" make test BUILT=1 CTEST_ARGS="-LE live"
  step background "package" make test-package BUILT=1
  step background "sanitizer: tests that compute" make test-sanitize BUILT=1 CTEST_ARGS="-LE live"
  step background "arm build" make build-arm BUILT=1
  # Nothing under qemu is timed: the unit tests and the exports only compute.
  step background "arm tests" make test-arm BUILT=1
  touch "$logs/background.done"  # every step ran: the lane stops at a failing one
) >"$logs/background.out" 2>&1 &
background=$!
stop_background() {
  kill -- -"$background" 2>/dev/null || true
  kill -CONT -- -"$background" 2>/dev/null || true  # a paused lane takes the signal once let go
  wait "$background" 2>/dev/null || true
}
# Runs a command with the background lane paused (SIGSTOP to its process
# group): for the tests whose subject is the margin a busy machine leaves
# the sound (ctest label `load`), which even idle-priority work beside them
# could eat into.
paused_background() {
  local rc=0
  kill -STOP -- -"$background" 2>/dev/null || true
  "$@" || rc=$?
  kill -CONT -- -"$background" 2>/dev/null || true
  return "$rc"
}
trap stop_background EXIT
# What the background lane does, as it happens.
tail -n +1 -f "$logs/background.out" --pid="$background" &

# The foreground lane: the native build first (the other builds and every
# test need it), then each stage's live tests as soon as its build is there.
step foreground "native build" make build TESTS=ON
step foreground "live tests" make test BUILT=1 CTEST_ARGS="-L live -LE load"
paused_background step foreground "load tests" make test BUILT=1 CTEST_ARGS="-L load"
await "sanitizer build"
step foreground "sanitizer: live tests" make test-sanitize BUILT=1 CTEST_ARGS="-L live -LE load"
# pipewire_busy measures the margin a busy core leaves the stream: a build
# slowed by the sanitizers says nothing about it, and every line it runs runs
# there in pipewire_exact.
paused_background step foreground "sanitizer: load tests" \
  make test-sanitize BUILT=1 CTEST_ARGS="-L load -E ^pipewire_busy$"
await "fuzz build"
step foreground "fuzz" make fuzz BUILT=1 FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
await "windows build"
step foreground "windows tests" make test-windows BUILT=1
await "web build"
step foreground "web tests" make test-web BUILT=1
wait "$background" || true
[[ -e $logs/background.done ]] || { echo "=== the background lane did not finish"; exit 1; }
trap - EXIT

echo
echo "| step | lane | starts at s | wall s | CPU s |"
echo "|---|---|---|---|---|"
cat "$logs"/*.row | sort -t'|' -k4 -n
total_cpu=$(($(cat "$logs"/*.cpu | paste -sd+ -)))
printf '| total | | | %s | %s |\n' "$(seconds "$(ms_since "$origin")" 1000)" "$(seconds "$total_cpu" 100)"
