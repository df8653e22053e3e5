#!/usr/bin/env bash
# The speed target, measured: the program's whole `zelvanor --export` process
# on every kernel this CPU runs, against the same export rendered by the
# reference renderer (`zelvanor-bench --export-reference`), each a whole
# process timed from the outside. Every round runs the reference and each
# kernel once, in an order that rotates from round to round, so a busy spell
# on a shared machine is spread over all of them; the best of the rounds is
# kept. Every export must be byte-identical to the reference's.
#
#   tools/speed.sh [--score FILE] [--rounds N]     (BUILD=dir, default build)
#
# Exit status: 0 when every export matched, 1 when one differed or failed,
# 2 for bad usage. See docs/speed.md.
set -euo pipefail

usage() {
  echo "usage: tools/speed.sh [--score FILE] [--rounds N]"
  exit "${1:-2}"
}

rounds=5
score=()
while (($#)); do
  case $1 in
    --score) (($# >= 2)) || usage >&2; score=(--score "$2"); shift 2 ;;
    --rounds) [[ ${2-} =~ ^[1-9][0-9]*$ ]] || usage >&2; rounds=$2; shift 2 ;;
    -h | --help) usage 0 ;;
    *) usage >&2 ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${BUILD:-build}
[[ ${BUILD:-build} == /* ]] && build=$BUILD

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Quiet when there is nothing to do; the whole log when the build fails.
if ! make -C "$root" --no-print-directory build BUILD="$build" >"$tmp/build.log" 2>&1; then
  cat "$tmp/build.log" >&2
  echo "speed.sh: the build failed" >&2
  exit 1
fi
program=$build/zelvanor
bench=$build/zelvanor-bench
mapfile -t kernels < <("$bench" --kernels)
((${#kernels[@]})) || { echo "speed.sh: zelvanor-bench names no kernel" >&2; exit 1; }

# Runs one whole export and appends "wall cpu" (seconds; cpu is user + sys
# of the process) to $tmp/times.<label>. The export's own stderr is kept
# aside, so no progress bar is drawn, and shown if it fails.
timed_export() {
  local label=$1 out=$2
  shift 2
  local TIMEFORMAT='%3R %3U %3S'
  if ! { time "$@" 2>"$tmp/stderr"; } 2>"$tmp/time"; then
    echo "speed.sh: the $label export failed:" >&2
    cat "$tmp/stderr" >&2
    exit 1
  fi
  [[ -s $out ]] || { echo "speed.sh: the $label export wrote no $out" >&2; exit 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$tmp/time" >>"$tmp/times.$label"
}

run() {
  local label=$1 out=$tmp/$1.wav
  if [[ $label == reference ]]; then
    timed_export "$label" "$out" "$bench" --export-reference "$out" "${score[@]}"
  else
    ZELVANOR_KERNEL=$label timed_export "$label" "$out" "$program" --export "$out" "${score[@]}"
  fi
  # The first round starts with the reference, whose output every later
  # export, the reference's own included, must repeat byte for byte.
  if [[ ! -e $tmp/want.wav ]]; then
    mv "$out" "$tmp/want.wav"
  elif ! cmp -s "$tmp/want.wav" "$out"; then
    echo "speed.sh: the $label export differs from the first reference export" >&2
    echo "$label" >>"$tmp/differs"
  fi
  rm -f "$out"
}

labels=(reference "${kernels[@]}")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "timing ${score[1]:-the built-in piece}: $rounds rounds of reference and ${kernels[*]}" >&2
for ((r = 0; r < rounds; r++)); do
  for ((i = 0; i < ${#labels[@]}; i++)); do
    run "${labels[(i + r) % ${#labels[@]}]}"
  done
  echo "  round $((r + 1)) of $rounds done" >&2
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

frames=$((($(stat -c %s "$tmp/want.wav") - 44) / 4))
echo "${score[1]:-built-in piece}: $frames samples; best of $rounds whole-process exports;" \
  "load average $load_before before, $load_after after"
best() { awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 < c { c = $2 } END { print w, c }' "$1"; }
read -r ref_wall ref_cpu < <(best "$tmp/times.reference")
printf '%-9s %21s %21s %17s\n' "" "program (s)" "reference (s)" "reference/program"
printf '%-9s %10s %10s %10s %10s %8s %8s\n' kernel wall cpu wall cpu cpu wall
for k in "${kernels[@]}"; do
  read -r wall cpu < <(best "$tmp/times.$k")
  mark=""
  grep -qx "$k" "$tmp/differs" 2>/dev/null && mark="  OUTPUT DIFFERS"
  awk -v k="$k" -v w="$wall" -v c="$cpu" -v rw="$ref_wall" -v rc="$ref_cpu" -v m="$mark" \
    'BEGIN { printf "%-9s %10.3f %10.3f %10.3f %10.3f %7.2fx %7.2fx%s\n", k, w, c, rw, rc, rc / c, rw / w, m }'
done
if [[ -e $tmp/differs ]]; then
  echo "speed.sh: some exports differ from the reference's (above)" >&2
  exit 1
fi
echo "every export byte-identical to the reference's"
