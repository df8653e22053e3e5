#!/usr/bin/env bash
# A cross build's zelvanor, run through its emulator, exports the same bytes
# as this machine's build for the piece and a table of scores, and the
# pinned ones match their SHA-256.
# Usage: cross_exports.sh HOST_ZELVANOR EMULATOR... CROSS_ZELVANOR
set -u
host=$1
shift
. "$(dirname "$0")/lib.sh"
write_export_scores "$work"
for score in "${EXPORT_SCORES[@]}"; do
  name=${score:-built-in}
  args=()
  [[ -n $score ]] && args=(--score "$work/$score.bin")
  "$host" "${args[@]}" --export "$work/$name-host.wav"
  start=$SECONDS
  if ! "$@" "${args[@]}" --export "$work/$name-cross.wav"; then
    fail "$name: the cross build's export failed"
  elif ! cmp "$work/$name-host.wav" "$work/$name-cross.wav"; then
    fail "$name: the exports differ"
  else
    echo "$name: same bytes ($((SECONDS - start)) s)"
    pass
    check_pinned "$name" "$work/$name-cross.wav"
  fi
done
summary
