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
