#!/usr/bin/env bash
# This build exports the piece and the pinned scores with exactly the pinned
# SHA-256 (tests/lib.sh); the Windows and ARM tests check their own exports
# against the same sums.
# Usage: pinned_exports.sh ZELVANOR
set -u
bin=$1
. "$(dirname "$0")/lib.sh"
write_export_scores "$work"
for name in "${!PINNED_EXPORTS[@]}"; do
  args=()
  [[ $name != built-in ]] && args=(--score "$work/$name.bin")
  if "$bin" "${args[@]}" --export "$work/$name.wav"; then
    check_pinned "$name" "$work/$name.wav"
  else
    fail "$name: the export failed"
  fi
done
summary
