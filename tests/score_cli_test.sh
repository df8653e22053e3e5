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
check did-you-mean 2 "unknown command 'stast'; did you mean 'stats'?" "$bin" stast x
check operands 2 "compile takes 2 files: zelvanor-score compile SRC.txt OUT.bin" "$bin" compile x

# The piece: compile, figures, and a round trip through the text.
check compile-piece 0 "" "$bin" compile "$piece" "$work/piece.bin"
check stats-piece 0 "records               577" "$bin" stats "$work/piece.bin"
ok stats-plain-labels bash -c "! grep -E 'LastEvent|SongLength|Time|Cmd' '$work/out'"
check stats-table 0 "all       316     54    207" "$bin" stats "$work/piece.bin"
"$bin" decompile "$work/piece.bin" >"$work/piece.txt"
check recompile-piece 0 "" "$bin" compile "$work/piece.txt" "$work/again.bin"
ok piece-round-trip cmp -s "$work/piece.bin" "$work/again.bin"

# A file the player refuses still round-trips: out of order, a trailing
# byte, commands that do nothing, string 7, negative ticks.
{ record 20 1 0; record 5 17 0x35; record -1 200 9; record 3 15 13; printf '\x07'; } >"$work/odd.bin"
"$bin" decompile "$work/odd.bin" >"$work/odd.txt"
ok trailing-named grep -q "# 1 trailing byte ignored: 07" "$work/odd.txt"
# Warnings name the line and say the problem in words.
check recompile-odd 0 "warning: $work/odd.txt:5: names string 7; strings are numbered 1 to 6" \
  "$bin" compile "$work/odd.txt" "$work/odd2.bin"
ok warning-in-words bash -c "! grep -q 'bytes\|record 3' '$work/err'"
ok odd-round-trip cmp -s <(head -c 16 "$work/odd.bin") "$work/odd2.bin"
check stats-odd 0 "record 2: tick 5 comes after tick 20 (record 1), which lies past the end; it is never played" \
  "$bin" stats "$work/odd.bin"

# Lines out of time order: the player keeps the stored order, so the notes
# behind move; compile says so by line, and stats names the same lines.
printf '192 pluck 6 point 2 amp 5\n193 mute 6\n192 fret 1 7\n192 pluck 1 point 2 amp 5\n' >"$work/late.txt"
check late-warned 0 "warning: $work/late.txt:3: tick 192 comes after tick 193 (line 2); it sounds at tick 193" \
  "$bin" compile "$work/late.txt" "$work/late.bin"
ok late-each-line grep -q "late.txt:4: tick 192 comes after tick 193 (line 2)" "$work/err"
check late-stats 0 "  line 3: tick 192 comes after tick 193 (line 2); it sounds at tick 193" \
  "$bin" stats "$work/late.txt"

# The bend of string 4 is told wherever a score plays into it.
bend="warning: string 4 is bent between ticks 48 and 80 (samples 144000-240000), as in every performance"
printf '46 fret 4 1\n46 pluck 4 point 3 amp 5\n120 mute 4\n' >"$work/bent.txt"
check bend-check 0 "$bend; a note it holds then drops about 1.4 semitones and glides back to pitch (first at line 2, tick 46)" \
  "$bin" check "$work/bent.txt"
check bend-stats 0 "$bend" "$bin" stats "$work/bent.txt"
check bend-roll 0 "$bend" "$bin" roll "$work/bent.txt" "$work/bent.svg"
printf '46 fret 4 1\n46 pluck 4 point 3 amp 5\n47 mute 4\n120 mute 4\n' >"$work/unbent.txt"
"$bin" check "$work/unbent.txt" 2>"$work/err" >/dev/null
ok bend-not-when-silent bash -c "! grep -q bent '$work/err'"

# Loudness: the strings add up, and the mixdown clamps each sample at full
# scale (32767). An E chord on six strings at amplitude 5 stays below it; at
# 6, 98 samples clip: check warns (the player still plays it, exit 0), stats
# counts them. The built-in piece stays below full scale.
chord() {  # amplitude, file
  printf '0 fret 6 0\n0 fret 5 2\n0 fret 4 2\n0 fret 3 1\n0 fret 2 0\n0 fret 1 0\n' >"$2"
  for s in 6 5 4 3 2 1; do echo "0 pluck $s point 3 amp $1"; done >>"$2"
  echo "20 mute 1" >>"$2"
}
chord 6 "$work/loud.txt"
chord 5 "$work/quiet.txt"
check loud-check 0 "zelvanor-score: warning: $work/loud.txt: 98 samples at full scale (clipped), the first at 0.00 s (sample 24, tick 0+24); the loudest moment is 117 % of full scale at 0.00 s (sample 35, tick 0+35), after the pluck of line 12 (tick 0); lower the pluck amplitudes" \
  "$bin" check "$work/loud.txt"
ok loud-still-plays grep -q "loud.txt: zelvanor plays this score (13 records, 1.86 s)" "$work/out"
check loud-stats 0 "samples at full scale 98 (clipped), the first at 0.00 s (sample 24, tick 0+24)" \
  "$bin" stats "$work/loud.txt"
ok loud-stats-loudest grep -q "^loudest moment        117 % of full scale at 0.00 s (sample 35, tick 0+35), after the pluck of line 12 (tick 0)$" "$work/out"
check quiet-check 0 "quiet.txt: zelvanor plays this score" "$bin" check "$work/quiet.txt"
ok quiet-no-warning test ! -s "$work/err"
check quiet-stats 0 "samples at full scale none" "$bin" stats "$work/quiet.txt"
ok quiet-stats-loudest grep -q "^loudest moment        97 % of full scale at 0.00 s (sample 35, tick 0+35)" "$work/out"
check piece-unclipped 0 "samples at full scale none" "$bin" stats "$work/piece.bin"
ok piece-loudest grep -q "^loudest moment        75 % of full scale at 33.75 s (sample 1488194, tick 496+194), after the pluck of record 379 (tick 496)$" "$work/out"

# check: the player's verdict in one line, exit 2 for a score it refuses.
check check-piece 0 "piece.bin: zelvanor plays this score (577 records, 54.11 s)" \
  "$bin" check "$work/piece.bin"
check check-odd 2 \
  "odd.bin: zelvanor refuses this score: record 4 (tick 3): names string 7; strings are numbered 1 to 6" \
  "$bin" check "$work/odd.bin"
ok check-one-line test "$(wc -l <"$work/err")" -eq 1
{ record 0 7 5; record 0 9 13; } >"$work/two.bin"
check check-counts-the-rest 2 "(and 1 more: zelvanor-score stats $work/two.bin lists them)" \
  "$bin" check "$work/two.bin"
: >"$work/empty.bin"
check check-empty 2 "zelvanor refuses this score: the score holds 0 bytes" "$bin" check "$work/empty.bin"

# A file of comments compiles to no records, and says so.
printf '# nothing yet\n\n   # still nothing\n' >"$work/comments.txt"
check comments-only 0 "warning: $work/comments.txt: no records" \
  "$bin" compile "$work/comments.txt" "$work/comments.bin"

# Errors name the file and the line; nothing is written.
printf '0 fret 2 5\n# fine so far\n0 plcuk 2 point 3 amp 5\n' >"$work/bad.txt"
check bad-line 2 "zelvanor-score: $work/bad.txt:3: unknown kind 'plcuk'; did you mean 'pluck'?" \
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

# Times between ticks and bends are more than score bytes hold: compile
# refuses them by line and writes nothing; --round moves the times to the
# nearest tick, one warning per line, and still refuses a bend.
printf '0 fret 2 5\n0+1499 pluck 2 point 3 amp 5\n4+1500 mute 2\n' >"$work/fine.txt"
check fine-refused 2 "zelvanor-score: $work/fine.txt:2: time 0+1499 lies between ticks, which score bytes cannot hold; write a whole tick, compile with --round" \
  "$bin" compile "$work/fine.txt" "$work/fine.bin"
ok fine-not-written test ! -e "$work/fine.bin"
check fine-rounded 0 "warning: $work/fine.txt:3: time 4+1500 moved to tick 5 (--round)" \
  "$bin" compile "$work/fine.txt" "$work/fine.bin" --round
ok fine-rounded-once bash -c "[[ \$(grep -c 'moved to tick' '$work/err') == 2 ]]"
ok fine-rounded-ticks bash -c "'$bin' decompile '$work/fine.bin' | grep -q '^     5  mute      2'"
printf '0 fret 2 5\n0 pluck 2 point 3 amp 5\n2 bend 2 100\n' >"$work/bend.txt"
check bend-refused 2 "$work/bend.txt:3: a bend, which score bytes cannot hold" \
  "$bin" compile "$work/bend.txt" "$work/bend.bin" --round
check round-twice 2 "compile: --round given twice" "$bin" compile a b --round --round

# "-" is standard input or output wherever a file is named.
"$bin" compile - - <"$piece" | cat >"$work/stdio.bin"
ok compile-stdio cmp -s "$work/piece.bin" "$work/stdio.bin"
ok decompile-stdin cmp -s "$work/piece.txt" <("$bin" decompile - <"$work/piece.bin")
"$bin" roll - - <"$work/piece.bin" | cat >"$work/stdio.svg"
ok roll-stdio grep -q ">standard input</text>" "$work/stdio.svg"
check compile-stdin-error 2 "zelvanor-score: standard input:3: unknown kind 'plcuk'" \
  bash -c '"$1" compile - "$2" <"$3"' _ "$bin" "$work/x.bin" "$work/bad.txt"

# Every command reads a file as the player does: a text score is text to
# all of them, and a foreign file gets the same one line from each.
cp "$work/piece.txt" "$work/piece-text.txt"
"$bin" stats "$work/piece.bin" >"$work/stats-bin"
"$bin" stats "$work/piece-text.txt" >"$work/stats-text"
# The same figures; only the names of records differ (record 32, line 33;
# the pluck before the loudest moment).
figures() { grep -v '^warning:\|^loudest moment' "$1"; }
ok stats-reads-text cmp -s <(figures "$work/stats-bin") <(figures "$work/stats-text")
ok stats-loudest-line grep -q "^loudest moment .*, after the pluck of line [0-9]* (tick 496)$" "$work/stats-text"
ok stats-names-lines grep -q "^warning: string 4 is bent .* (first at line 33, tick 48)" "$work/stats-text"
ok decompile-reads-text cmp -s "$work/piece.txt" <("$bin" decompile "$work/piece-text.txt")
"$bin" roll "$work/piece.bin" "$work/bin.svg" --title t
"$bin" roll "$work/piece-text.txt" "$work/text.svg" --title t
ok roll-reads-text cmp -s "$work/bin.svg" "$work/text.svg"
check check-reads-text 0 "piece-text.txt: zelvanor plays this score (577 records" \
  "$bin" check "$work/piece-text.txt"
check compile-refuses-bytes 2 "piece.bin holds score bytes, not a text score" \
  "$bin" compile "$work/piece.bin" "$work/piece-text.txt"
ok compile-bytes-kept cmp -s "$work/piece.txt" "$work/piece-text.txt"
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\4\0\377\57\0' >"$work/tune.mid"
midi="zelvanor-score: $work/tune.mid is a MIDI file with no notes to play"
check midi-stats 2 "$midi" "$bin" stats "$work/tune.mid"
check midi-decompile 2 "$midi" "$bin" decompile "$work/tune.mid"
check midi-check 2 "$midi" "$bin" check "$work/tune.mid"
check midi-roll 2 "$midi" "$bin" roll "$work/tune.mid" "$work/m.svg"
check midi-compile 2 "$midi" "$bin" compile "$work/tune.mid" "$work/m.bin"
ok midi-nothing-written bash -c "! ls '$work' | grep -q '^m\.'"

# transpose, stretch and at: the output keeps the input's form; a note
# that cannot be placed is named by line, and nothing is written.
check transpose-up 0 "" "$bin" transpose 2 "$work/piece.txt" "$work/up.txt"
ok transpose-text grep -q "^     0  pluck     2  point 3  amp 5     # F#4$" "$work/up.txt"
check transpose-plays 0 "zelvanor plays this score" "$bin" check "$work/up.txt"
check transpose-bytes 0 "" "$bin" transpose 2 "$work/piece.bin" "$work/up.bin"
ok transpose-same-either-way cmp -s "$work/up.bin" <("$bin" compile "$work/up.txt" - 2>/dev/null)
cp "$work/piece.bin" "$work/keep.bin"
check transpose-unplaceable 2 "piece.txt:205: fret 6 on string 5 would become fret 13, outside the string's frets 0 to 12" \
  "$bin" transpose 7 "$work/piece.txt" "$work/keep.bin"
ok transpose-nothing-written cmp -s "$work/piece.bin" "$work/keep.bin"
check transpose-not-a-number 2 "transpose: 'up' is no number of semitones" "$bin" transpose up "$work/piece.txt" "$work/x.txt"
# Score bytes whose records land between ticks are written as a text score.
check stretch-slower 0 "warning: $work/slow.bin: 105 of the records fall between ticks, which score bytes cannot hold; written as a text score" \
  "$bin" stretch 1.5 "$work/piece.bin" "$work/slow.bin"
ok stretch-slower-text grep -q "^34+1500  mute      5$" "$work/slow.bin"
check stretch-length 0 "(577 records, 80.91 s)" "$bin" check "$work/slow.bin"
check stretch-too-far 2 "piece.txt:257: tick 328 would become tick 32800, past the last tick 32767" \
  "$bin" stretch 100 "$work/piece.txt" "$work/far.txt"
ok stretch-nothing-written test ! -e "$work/far.txt"
# Samples are scaled, not ticks: records one sample apart meet only when squeezed.
printf '0 pluck 1 point 3 amp 5\n0+1 mute 1\n' >"$work/close.txt"
check stretch-together 0 "warning: $work/close.txt:2: tick 0+1 and tick 0 (line 1) on string 1 both land on tick 0" \
  "$bin" stretch 0.4 "$work/close.txt" "$work/fast.txt"
# Score bytes stretched onto whole ticks stay bytes.
check stretch-whole-ticks 0 "" "$bin" stretch 2 "$work/piece.bin" "$work/slow2.bin"
ok stretch-whole-ticks-bytes cmp -s "$work/slow2.bin" \
  <("$bin" stretch 2 "$work/piece.txt" - 2>/dev/null | "$bin" compile - - 2>/dev/null)
# Times between ticks and bends through tab, transpose, stretch and midi.
printf '0 fret 3 7\n0 pluck 3 point 3 amp 5\n1+1500 bend 3 200  # up\n3 bend 3 0\n4 mute 3\n' >"$work/bend.txt"
check tab-bend 0 "" "$bin" tab "$work/bend.txt"
check_eq tab-bend-line "$(grep '^G' "$work/out")" "G|-7-b9-r7-|"
check transpose-bend 0 "" "$bin" transpose 2 "$work/bend.txt" "$work/bend-up.txt"
ok transpose-bend-kept grep -q "^1+1500 bend 3 200  # up$" "$work/bend-up.txt"
check stretch-bend 0 "" "$bin" stretch 3 "$work/bend.txt" "$work/bend-slow.txt"
ok stretch-bend-samples grep -q "^4+1500  bend      3  200  # up$" "$work/bend-slow.txt"
check midi-bend 0 "" "$bin" midi "$work/bend.txt" "$work/bend.mid"
check stretch-zero 2 "stretch: '0' is no factor" "$bin" stretch 0 "$work/piece.txt" "$work/x.txt"
# The composer's comments come through: comment lines where they stood, each
# record's comment on its line, a note it names renamed to the new one.
check transpose-commented 0 "" "$bin" transpose 2 "$piece" "$work/up-src.txt"
ok transpose-comment-lines cmp -s <(grep '^#' "$piece") <(grep '^#' "$work/up-src.txt")
ok transpose-line-comments grep -q "^     0  pluck     2  point 3  amp 5     # F#4, melody$" "$work/up-src.txt"
ok transpose-slide-renamed grep -q "^    25  fret      2  10                 # slide up to A4$" "$work/up-src.txt"
check stretch-commented 0 "" "$bin" stretch 2 "$piece" "$work/slow-src.txt"
ok stretch-comments cmp -s <(grep -o '#.*' "$piece") <(grep -o '#.*' "$work/slow-src.txt")
check at-bend 0 "string 4  fret 2              E3 (bent)     ringing from the pluck at tick 48 (line 33)" \
  "$bin" at 3.5 "$work/piece.txt"
check at-tick 0 "at tick 48 (3.27 s, sample 144000)" "$bin" at t48 "$work/piece.bin"
check at-bad 2 "at: '3x' is no moment" "$bin" at 3x "$work/piece.bin"

# Times between ticks and bends, read as the player reads them: check warns,
# by line, of a record held back on its own tick; stats names the bends; at
# takes a tick and samples; roll draws the bend; a bend the string cannot
# hold is refused with its line and time.
printf '0 fret 2 5\n0 pluck 2 point 3 amp 5\n2+1500 bend 2 200\n6+2000 pluck 2 point 3 amp 5\n6+1000 mute 3\n20 mute 2\n' >"$work/between.txt"
check between-check 0 "warning: $work/between.txt:5: tick 6+1000 comes after tick 6+2000 (line 4); it sounds at tick 6+2000" \
  "$bin" check "$work/between.txt"
ok between-check-plays grep -q "between.txt: zelvanor plays this score (6 records, 1.86 s)" "$work/out"
check between-stats 0 "bends                 1 on strings 2 (1); the widest +200 cents" "$bin" stats "$work/between.txt"
check between-at 0 "string 2  fret 5              E4 bent +200 cents  ringing from the pluck at tick 0 (line 2)" \
  "$bin" at t2+1500 "$work/between.txt"
check between-at-before 0 "string 2  fret 5              E4            ringing" "$bin" at t2+1499 "$work/between.txt"
check between-at-bad 2 "at: 't2+3000' is no moment" "$bin" at t2+3000 "$work/between.txt"
check between-roll 0 "" "$bin" roll "$work/between.txt" "$work/between.svg"
ok between-roll-bend grep -q 'class="bendstep"' "$work/between.svg"
printf '0 fret 1 12\n0+100 bend 1 1000\n20 mute 1\n' >"$work/unstable.txt"
check between-refused 2 "zelvanor refuses this score: line 2 (tick 0+100): a bend of 1000 cents on fret 12 on string 1 is too high" \
  "$bin" check "$work/unstable.txt"

# --- What a composer gets wrong, and what the tool says: one row a case,
# the exit status, the message (a part of it; none for a case that must
# pass) and the arguments ($work stands for the scratch directory). Each
# says it in at most one line.
printf 'X:1\nT:A tune\nK:G\nGABc|d2B2|\n' >"$work/tune.abc"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89' >"$work/picture.png"
printf '0 pluck 1 point 4 amp 7\n1 fret 9 2\n' >"$work/string9.txt"
printf '0 fret 1 3\n0 pluck 1 point 4 amp 7\n' >"$work/small.txt"
messages='
png-score        | 2 | zelvanor-score: $work/picture.png is a PNG image, not a score | check $work/picture.png
import-text      | 2 | zelvanor-score: $work/tune.abc is not a MIDI file (it does not begin with MThd) | import $work/tune.abc
string-9         | 2 | string9.txt:2: string 9 is out of range; strings are numbered 1 to 6 | compile $work/string9.txt $work/s9.bin
transpose-plus   | 0 |  | transpose +3 $work/piece.txt $work/plus3.txt
transpose-plus-minus | 2 | transpose: '"'"'+-3'"'"' is no number of semitones | transpose +-3 $work/piece.txt $work/x.txt
at-operands      | 2 | at takes a time and a file: zelvanor-score at TIME IN | at 3.5
transpose-operands | 2 | transpose takes a number of semitones and 2 files: zelvanor-score transpose N IN OUT | transpose 2 $work/piece.txt
tab-operands     | 2 | tab takes 1 or 2 files: zelvanor-score tab IN [OUT.txt] | tab
roll-png         | 0 | zelvanor-score: warning: $work/r.png: the name says PNG, but roll writes SVG | roll $work/small.txt $work/r.png
midi-wav         | 0 | zelvanor-score: warning: $work/m.WAV: the name says WAV, but midi writes MIDI | midi $work/small.txt $work/m.WAV
compile-txt      | 0 | zelvanor-score: warning: $work/c.txt: the name says text, but compile writes score bytes | compile $work/small.txt $work/c.txt
'
while IFS='|' read -r name code message args; do
  name=${name// /} code=${code// /}
  [[ -n $name ]] || continue
  message=$(eval "echo \"${message# }\"") message=${message% }
  eval "args=($args)"
  check "$name" "$code" "$message" "$bin" "${args[@]}"
  if [[ -z $message ]] && [[ -s $work/err ]]; then fail "$name: $(cat "$work/err")"; fi
  lines=$(wc -l <"$work/err")
  if [[ $lines -le 1 ]]; then pass; else fail "$name: $lines lines of messages"; fi
done <<<"$messages"
# The outputs warned about are written all the same; +3 is 3.
ok roll-png-written grep -q "<svg " "$work/r.png"
check_eq midi-wav-written "$(head -c 4 "$work/m.WAV")" MThd
ok transpose-plus-is-up cmp -s "$work/plus3.txt" <("$bin" transpose 3 "$work/piece.txt" -)
# A name that says the right format, or none, is not warned about.
for out in r.svg r.SVG roll-out; do
  check "roll-$out-quiet" 0 "" "$bin" roll "$work/small.txt" "$work/$out"
  if [[ -s $work/err ]]; then fail "roll-$out-quiet: $(cat "$work/err")"; else pass; fi
done

# The roll.
check roll 0 "" "$bin" roll "$work/piece.bin" "$work/piece.svg"
ok roll-svg grep -q "<svg " "$work/piece.svg"
ok roll-title grep -q ">piece.bin</text>" "$work/piece.svg"
check roll-unwritable 1 "cannot create" "$bin" roll "$work/piece.bin" "$work/no/dir/r.svg"
check roll-title 0 "" "$bin" roll "$work/piece.bin" "$work/t.svg" --title 'Study <in> E minor'
ok roll-title-shown grep -q ">Study &lt;in&gt; E minor</text>" "$work/t.svg"
check roll-title-eq 0 "" "$bin" roll --title=Study "$work/piece.bin" "$work/t.svg"
ok roll-title-eq-shown grep -q ">Study</text>" "$work/t.svg"
check roll-title-missing 2 "roll: --title needs a text" "$bin" roll "$work/piece.bin" "$work/t.svg" --title
check roll-unknown-option 2 "roll: unknown option '--titel'" "$bin" roll "$work/piece.bin" "$work/t.svg" --titel x

# The built-in piece as text to start from: the source itself, which
# compiles back to the piece.
"$bin" piece >"$work/start.txt"
ok piece-stdout cmp -s "$piece" "$work/start.txt"
check piece-file 0 "" "$bin" piece "$work/start2.txt"
check piece-compiles 0 "" "$bin" compile "$work/start2.txt" "$work/start2.bin"
ok piece-same-bytes cmp -s "$work/piece.bin" "$work/start2.bin"
check piece-operands 2 "piece takes at most 1 file: zelvanor-score piece [OUT.txt]" \
  "$bin" piece a b


# --- A stop request while an output is written (Ctrl-C, a closed terminal,
# Ctrl-\): the tool ends at once, in one line, exit 130, and leaves neither
# the output nor its hidden sibling file. strace delivers each signal on the
# write() of the compiled bytes.
if can_strace; then
  mkdir "$work/stop"
  size=$(stat -c %s "$work/piece.bin")
  nth=$(write_number "$size" "$bin" compile "$piece" "$work/stop/probe.bin")
  rm -f "$work/stop/probe.bin"
  for sig in "${STOP_SIGNALS[@]}"; do
    check "sig$sig-while-writing" 130 "zelvanor-score: stopped at once" \
      strace -o /dev/null -e trace=write -e inject=write:signal=SIG$sig:when=${nth:-0} \
      "$bin" compile "$piece" "$work/stop/out.bin"
    only "sig$sig-while-writing" "$work/stop"
  done
else
  skip "signals while writing: strace is missing or cannot trace here"
fi

summary
