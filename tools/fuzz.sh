#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, starting from the
# committed seed corpus and crash reproducers.
# Usage: tools/fuzz.sh BUILD_DIR SECONDS_PER_TARGET
#
# Inputs that find new paths go to BUILD_DIR/fuzz-work/NAME, never into the
# repository, and are kept between local runs. A crash fails the run and
# leaves its input in BUILD_DIR/fuzz-crashes/; once the fault is fixed, commit
# that input under fuzz/regressions/NAME/ so the replay test keeps it fixed.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1 seconds=$2
passed=0 failed=0
shopt -s nullglob
fuzzers=("$build"/fuzz/zelvanor_fuzz_*)
if [[ ${#fuzzers[@]} -eq 0 ]]; then
  echo "no fuzz targets in $build/fuzz; build them with 'make fuzz'" >&2
  exit 1
fi
# One target a core: the targets run side by side, each for the full time.
fuzz_one() {  # fuzzer: runs it; its result and report go to its log's .result
  local fuzzer=$1 name=${1##*/zelvanor_fuzz_}
  local work=$build/fuzz-work/$name crashes=$build/fuzz-crashes log=$build/fuzz-$name.log
  mkdir -p "$work" "$crashes"
  # The piece's own text score seeds the text compiler; it lives with the
  # resources, so it goes into the work corpus rather than being copied in git.
  [[ $name == text_score ]] && cp resources/zelvanor-score.txt "$work/piece.txt"
  local seeds=("fuzz/corpus/$name")
  [[ -d fuzz/regressions/$name ]] && seeds+=("fuzz/regressions/$name")
  echo "== fuzzing $name for ${seconds} s (log: $log)"
  local start=$SECONDS
  if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/$name-" "$work" "${seeds[@]}" >"$log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "   $name: ${runs:-?} runs in $((SECONDS - start)) s, no finding" >"$log.result"
  else
    { tail -n 60 "$log"
      echo "FAIL $name: reproducer in $crashes/ (replay: $fuzzer FILE)"; } >"$log.result"
    return 1
  fi
}
pids=()
for fuzzer in "${fuzzers[@]}"; do
  fuzz_one "$fuzzer" &
  pids+=($!)
done
for i in "${!fuzzers[@]}"; do
  name=${fuzzers[i]##*/zelvanor_fuzz_}
  if wait "${pids[i]}"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  cat "$build/fuzz-$name.log.result"
done
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
