#!/usr/bin/env bash
# The tests that assert a wall-clock bound (ctest label `timing`), ROUNDS
# times in a row, while stress-ng keeps two CPU workers busy beside them: a
# test that fails here without a fault would fail on any busy machine.
# Usage (make test-under-load): BUILD=build ROUNDS=10 tools/under-load.sh
set -euo pipefail
build=${BUILD:-build}
rounds=${ROUNDS:-10}
command -v stress-ng >/dev/null || { echo "stress-ng is missing: tools/install-deps.sh --test" >&2; exit 1; }
stress-ng --cpu 2 --timeout 0 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null' EXIT
failed=0
for ((round = 1; round <= rounds; round++)); do
  start=$SECONDS
  if ctest --test-dir "$build" -L '^timing$' --output-on-failure; then
    echo "=== round $round of $rounds: passed ($((SECONDS - start)) s) ==="
  else
    echo "=== round $round of $rounds: FAILED ($((SECONDS - start)) s) ==="
    failed=$((failed + 1))
  fi
done
echo "=== $((rounds - failed)) of $rounds rounds passed beside stress-ng --cpu 2 ==="
((failed == 0))
