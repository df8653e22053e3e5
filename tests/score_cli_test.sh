#!/usr/bin/env bash
# zelvanor-score as a composer meets it: exit codes, messages naming the file
# and line, exact round trips, and no half-written output.
set -u
bin=$1 piece=$2
. "$(dirname "$0")/lib.sh"

check help 0 "Usage: zelvanor-score" "$bin" --help
check version 0 "zelvanor-score 1.00 by Tobrenk" "$bin" --version
check no-command 2 "no command given" "$bin"
check unknown-command 2 "unknown command 'play'" "$bin" play x
check operands 2 "compile takes 2 files: zelvanor-score compile SRC.txt OUT.bin" "$bin" compile x

# The piece: compile, figures, and a round trip through the text.
check compile-piece 0 "" "$bin" compile "$piece" "$work/piece.bin"
check stats-piece 0 "records               577 (LastEvent 576)" "$bin" stats "$work/piece.bin"
check stats-table 0 "all       316     54    207" "$bin" stats "$work/piece.bin"
"$bin" decompile "$work/piece.bin" >"$work/piece.txt"
check recompile-piece 0 "" "$bin" compile "$work/piece.txt" "$work/again.bin"
ok piece-round-trip cmp -s "$work/piece.bin" "$work/again.bin"

# A file the player refuses still round-trips: out of order, a trailing
# byte, commands that do nothing, string 7, negative ticks.
{ record 20 1 0; record 5 17 0x35; record -1 200 9; record 3 15 13; printf '\x07'; } >"$work/odd.bin"
"$bin" decompile "$work/odd.bin" >"$work/odd.txt"
ok trailing-named grep -q "# 1 trailing byte ignored: 07" "$work/odd.txt"
check recompile-odd 0 "warning: $work/odd.txt:5: record 3 (bytes 03 00 0F 0D): names string 7" \
  "$bin" compile "$work/odd.txt" "$work/odd2.bin"
ok odd-round-trip cmp -s <(head -c 16 "$work/odd.bin") "$work/odd2.bin"
check stats-odd 0 "out of order from record 1" "$bin" stats "$work/odd.bin"

# Errors name the file and the line; nothing is written.
printf '0 fret 2 5\n# fine so far\n0 plcuk 2 point 3 amp 5\n' >"$work/bad.txt"
check bad-line 2 "zelvanor-score: $work/bad.txt:3: unknown kind 'plcuk'" \
  "$bin" compile "$work/bad.txt" "$work/bad.bin"
ok bad-no-output test ! -e "$work/bad.bin"
cp "$work/piece.bin" "$work/keep.bin"
check bad-keeps-old 2 "bad.txt:3:" "$bin" compile "$work/bad.txt" "$work/keep.bin"
ok old-output-kept cmp -s "$work/piece.bin" "$work/keep.bin"
check missing-source 2 "cannot read score $work/none.txt: No such file or directory" \
  "$bin" compile "$work/none.txt" "$work/x.bin"
check missing-input 2 "cannot read score $work/none.bin" "$bin" stats "$work/none.bin"
check unwritable 1 "cannot create $work/no/dir/out.bin: No such file or directory" \
  "$bin" compile "$piece" "$work/no/dir/out.bin"
ok nothing-left bash -c "! ls '$work' | grep -q XXXXXX"
if [[ -w /dev/full ]]; then
  check full-stdout 1 "cannot write to standard output" bash -c "'$bin' decompile '$work/piece.bin' >/dev/full"
fi

# The roll.
check roll 0 "" "$bin" roll "$work/piece.bin" "$work/piece.svg"
ok roll-svg grep -q "<svg " "$work/piece.svg"
ok roll-title grep -q ">piece.bin</text>" "$work/piece.svg"
check roll-unwritable 1 "cannot create" "$bin" roll "$work/piece.bin" "$work/no/dir/r.svg"

summary
