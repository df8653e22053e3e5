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
