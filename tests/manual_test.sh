#!/usr/bin/env bash
# The manual pages as a reader sees them, rendered by groff's man macros,
# against what the programs say of themselves: every command that
# `zelvanor-score --help` lists has a line of its own in the SYNOPSIS and an
# entry of its own under COMMANDS, and every option that either program's
# --help names is described (zelvanor under OPTIONS, zelvanor-score under
# COMMANDS). A missing .br or .TP shows only in the rendering: two commands
# run together on one line, or an entry run into the one before.
# Usage: manual_test.sh ZELVANOR ZELVANOR_SCORE SOURCE_DIR
set -u
player=$1 score=$2 src=$3
. "$(dirname "$0")/lib.sh"

# Wide lines, so that the filling neither joins nor splits what the test reads.
render() { groff -man -Tascii -P-cbou -rLL=250n "$src/resources/man/$1"; }
# The lines of one section (its heading is a line in capitals at the margin).
section() { awk -v s="$2" '/^[A-Z]/ { on = ($0 == s); next } on' "$1"; }
# The options a --help names: each word that starts with - or -- after a
# space, a comma, a bar or a bracket.
options() { "$@" --help | grep -oE -- '(^|[ ,|[])--?[a-zA-Z][a-z-]*' | sed 's/^[ ,|[]//' | sort -u; }

render zelvanor.1 >"$work/zelvanor" || fail "groff cannot render zelvanor.1"
render zelvanor-score.1 >"$work/zelvanor-score" || fail "groff cannot render zelvanor-score.1"
section "$work/zelvanor-score" SYNOPSIS >"$work/synopsis"
section "$work/zelvanor-score" COMMANDS >"$work/commands"

commands=$("$score" --help | awk '/^  [a-z]+ /{print $1}')
if [[ -n $commands ]]; then pass; else fail "no commands read from zelvanor-score --help"; fi
for c in $commands; do
  lines=$(grep -cE "^ *zelvanor-score $c( |$)" "$work/synopsis")
  joined=$(grep -E "^ *zelvanor-score $c( |$)" "$work/synopsis" | grep -o 'zelvanor-score' | wc -l)
  if [[ $lines -eq 1 && $joined -eq 1 ]]; then
    pass
  else
    fail "zelvanor-score(1): $c has $lines SYNOPSIS lines, with $joined commands on them:"
    grep -E "zelvanor-score $c( |$)" "$work/synopsis"
  fi
  # An entry's tag stands at the entry indent (7 columns); the text of an
  # entry, and a tag run into it, stand further in.
  entries=$(grep -cE "^ {7}$c( |$)" "$work/commands")
  if [[ $entries -eq 1 ]]; then pass; else fail "zelvanor-score(1): $entries entries for $c under COMMANDS"; fi
done

describes() {  # name, rendered section, option
  if grep -qE -- "(^|[^a-zA-Z-])$3([^a-zA-Z-]|$)" "$2"; then pass; else fail "$1 does not describe $3"; fi
}
section "$work/zelvanor" OPTIONS >"$work/options"
for o in $(options "$player"); do describes "zelvanor(1)" "$work/options" "$o"; done
for o in $(options "$score"); do describes "zelvanor-score(1)" "$work/commands" "$o"; done

summary
