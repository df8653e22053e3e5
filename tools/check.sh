#!/usr/bin/env bash
# Every check the project has, with the time each step took: the tests, the
# .deb (installed and removed again when run as root), the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, each fuzz target for a
# bounded time, the Windows program tested under wine, the 64-bit ARM build
# tested under qemu, and the web page in a headless browser. Each stage is
# timed in two steps, its build and its run, in wall-clock seconds and in CPU
# seconds (user + system, of every process the step waited for), so that a
# table at the end shows where the time goes and whether a step works or
# waits (docs/testing.md).
set -euo pipefail
cd "$(dirname "$0")/.."
# Everything any step runs, installed at once (one apt-get update).
./tools/install-deps.sh --test --windows --arm --web

# cpu_now: CPU time so far of the finished children of this shell, in 1/100
# s. `times` must run in this shell, not in a subshell, to see them.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
read_cpu() {
  local user sys
  times >"$times_file"
  read -r user sys < <(tail -n1 "$times_file")
  cpu_now=$(($(to_cs "$user") + $(to_cs "$sys")))
}
to_cs() {  # 1m2.345s -> centiseconds
  local m=${1%%m*} s=${1#*m}
  s=${s%s}
  local whole=${s%.*} frac=${s#*.}
  echo $((10#$m * 6000 + 10#$whole * 100 + 10#${frac:0:2}))
}
rows=()
step() {  # name command...
  local name=$1 start=$SECONDS cpu
  shift
  read_cpu
  cpu=$cpu_now
  echo "=== $name: $* ==="
  "$@"
  read_cpu
  local wall=$((SECONDS - start)) used=$((cpu_now - cpu))
  rows+=("$(printf '| %s | %d | %d.%02d |' "$name" "$wall" $((used / 100)) $((used % 100)))")
  echo "=== $name took $wall s ($((used / 100)) s of CPU) ==="
}
all_start=$SECONDS
read_cpu
all_cpu=$cpu_now
step "test: build" make build TESTS=ON
step "test: run" make test
step "test-package" make test-package
step "test-sanitize: build" make build-sanitize
step "test-sanitize: run" make test-sanitize
step "fuzz: build" make build-fuzz
step "fuzz: run" make fuzz FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
step "test-windows: build" make build-windows
step "test-windows: run" make test-windows
step "test-arm: build" make build-arm
step "test-arm: run" make test-arm
step "test-web: build" make web
step "test-web: run" make test-web
read_cpu
used=$((cpu_now - all_cpu))
echo
echo "| step | wall s | CPU s |"
echo "|---|---|---|"
printf '%s\n' "${rows[@]}"
printf '| total | %d | %d.%02d |\n' $((SECONDS - all_start)) $((used / 100)) $((used % 100))
