#!/usr/bin/env bash
# The command line as a user meets it: exit codes, messages, and no file
# left behind when something is wrong.
set -u
bin=$1
. "$(dirname "$0")/lib.sh"

absent() {  # name, path
  if [[ -e $2 ]]; then fail "$1: $2 was left behind"; else pass; fi
}

check help 0 "Usage: zelvanor" "$bin" --help
check help-midi 0 "or a MIDI file, fingered for the six strings" "$bin" --help
check version 0 "Zelvanor 1.00 by Tobrenk" "$bin" --version
check unknown-option 2 "unknown argument '--bogus'" "$bin" --bogus
check missing-value 2 "--export needs a file name" "$bin" --export

# What the user most likely meant, and files that are no score: one row a
# case, the message after "zelvanor: ", and the arguments ($work stands for
# the scratch directory).
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89' >"$work/picture.png"
meant='
bare-file | unknown argument '"'"'tune.txt'"'"'; did you mean '"'"'--score tune.txt'"'"'?; try '"'"'zelvanor --help'"'"' | tune.txt
misspelt  | unknown argument '"'"'--scor'"'"'; did you mean '"'"'--score'"'"'? | --scor tune.txt
png       | $work/picture.png is a PNG image, not a score | --score $work/picture.png --export $work/png.wav
'
while IFS='|' read -r name message args; do
  name=${name// /}
  [[ -n $name ]] || continue
  message=$(eval "echo \"${message# }\"") message=${message% }
  eval "args=($args)"
  check "$name" 2 "zelvanor: $message" "$bin" "${args[@]}"
done <<<"$meant"
absent png "$work/png.wav"

out=$work/out.wav
check missing-score 2 "cannot read score $work/missing.bin: No such file or directory" \
  "$bin" --score "$work/missing.bin" --export "$out"
absent missing-score "$out"
check directory-score 2 "cannot read score $work: it is a directory" \
  "$bin" --score "$work" --export "$out"
absent directory-score "$out"

# --- Scores the program refuses: exit 2, one line naming the file, the
# record and the rule, nothing written. One row a score: its file name, the
# shell that writes its bytes, and the message after "zelvanor: FILE: ".
bad_scores='
empty    | :                            | the score holds 0 bytes; it needs at least one 4-byte record
bytes1   | record 0 1 0 | head -c 1     | the score holds 1 bytes; it needs at least one 4-byte record
bytes2   | record 0 1 0 | head -c 2     | the score holds 2 bytes; it needs at least one 4-byte record
bytes3   | record 0 1 0 | head -c 3     | the score holds 3 bytes; it needs at least one 4-byte record
string0  | record 0 0 1                 | record 1 (bytes 00 00 00 01): names string 0; strings are numbered 1 to 6
string7  | record 0 7 5                 | record 1 (bytes 00 00 07 05): names string 7; strings are numbered 1 to 6
touch    | record 0 1 0; record 0 9 13  | record 2 (bytes 00 00 09 0D): harmonic touch 13 lies beyond the string; touches are 0 to 12 twelfths
point    | record 0 1 0; record 0 17 5  | record 2 (bytes 00 00 11 05): pluck point 0 is not an inner point of string 1; points are 1 to 15
short    | record -5 1 0                | record 1 (bytes FB FF 01 00): the last record'"'"'s tick -5 gives 7050 samples; a score must last at least 8000 samples (last tick -4 or later)
fret     | record 0 5 13                | record 1 (bytes 00 00 05 0D): fret 13 on string 5 is too high for the string model to stay stable (the highest is 12)
'
while read -r row; do
  [[ -n $row ]] || continue
  name=${row%% *} message=${row##*| } bytes=${row#*| }
  bytes=${bytes% | *}
  score=$work/$name.bin dir=$work/out-$name
  eval "$bytes" >"$score"
  mkdir "$dir"
  check "score-$name" 2 "zelvanor: $score: $message" "$bin" --score "$score" --export "$dir/out.wav"
  lines=$(wc -l <"$work/err")
  if [[ $lines -eq 1 ]]; then pass; else fail "score-$name: $lines lines of messages"; fi
  only "score-$name" "$dir"
done <<<"$bad_scores"

# A valid score with a trailing byte exports a complete WAV file.
{ record 0 1 0; record 0 17 $((3 * 16 + 7)); printf '\x01'; } >"$work/ok.bin"
check export 0 "" "$bin" --score "$work/ok.bin" --export "$out"
size=$(stat -c %s "$out" 2>/dev/null || echo 0)
if [[ $size -eq $((44 + 22050 * 4)) ]]; then pass; else fail "export size $size"; fi
if command -v soxi >/dev/null; then
  info=$(soxi "$out" 2>&1)
  if grep -q "Channels *: 2" <<<"$info" && grep -q "Sample Rate *: 44100" <<<"$info" &&
     grep -q "16-bit" <<<"$info"; then pass; else fail "sox reads: $info"; fi
fi
check export-missing-dir 1 "cannot create $work/no/such/out.wav: No such file or directory" \
  "$bin" --score "$work/ok.bin" --export "$work/no/such/out.wav"
absent export-missing-dir "$work/no"

# --from and --to: an excerpt is exactly the same span of the whole export,
# under a header of its own length. The score rings string 4 through the
# bend, so the excerpts start inside it, where rendering only the excerpt
# would go wrong.
{ record 40 4 1; record 40 20 $((3 * 16 + 6)); record 60 3 2; record 60 19 $((2 * 16 + 5)); record 90 1 0; } \
  >"$work/bent.bin"
"$bin" --score "$work/bent.bin" -o "$work/whole.wav"
whole_frames=$(((90 * 3000 + 22050)))
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
excerpts='
3.27 t80  144207 240000
t50  -    150000 end
-    2    0      88200
0:03 9:00 132300 end
'
while read -r from to first end; do
  [[ -n $from ]] || continue
  [[ $end == end ]] && end=$whole_frames
  args=()
  [[ $from == - ]] || args+=(--from "$from")
  [[ $to == - ]] || args+=(--to "$to")
  name="excerpt-${from}-${to}"
  check "$name" 0 "" "$bin" --score "$work/bent.bin" "${args[@]}" -o "$work/ex.wav"
  frames=$((end - first))
  if cmp -s <(tail -c +45 "$work/ex.wav") \
       <(tail -c +$((45 + first * 4)) "$work/whole.wav" | head -c $((frames * 4))); then
    pass
  else
    fail "$name: not the same frames as the whole export's $first to $end"
  fi
  check_eq "$name-size" "$(stat -c %s "$work/ex.wav")" $((44 + frames * 4))
  check_eq "$name-riff" "$(le32 "$work/ex.wav" 4)" $((36 + frames * 4))
  check_eq "$name-data" "$(le32 "$work/ex.wav" 40)" $((frames * 4))
done <<<"$excerpts"
check excerpt-past-end 2 "zelvanor: --from 10.00 s (sample 441000) lies past the end of the performance, 6.62 s (sample 292050)" \
  "$bin" --score "$work/bent.bin" --from 10 -o "$work/past.wav"
absent excerpt-past-end "$work/past.wav"
check excerpt-empty 2 "zelvanor: --to 1.00 s (sample 44100) is not after --from 2.00 s (sample 88200); the excerpt would be empty" \
  "$bin" --score "$work/bent.bin" --from 2 --to 1 -o "$work/empty.wav"
check excerpt-bad-time 2 "zelvanor: --from: '2x' is no time; give seconds (12.5), m:ss (1:05) or a tick (t96)" \
  "$bin" --from 2x -o "$work/bad.wav"
check excerpt-no-time 2 "zelvanor: --to needs a time" "$bin" --to

# ZELVANOR_KERNEL forces a render kernel: every one writes the same bytes; an
# unknown name is refused before anything is rendered.
check kernel-portable 0 "" env ZELVANOR_KERNEL=portable "$bin" --score "$work/ok.bin" \
  --export "$work/portable.wav"
if cmp -s "$out" "$work/portable.wav"; then pass; else fail "the portable kernel's export differs"; fi
check kernel-unknown 2 "zelvanor: ZELVANOR_KERNEL: unknown kernel 'fast'; this CPU runs: portable" \
  env ZELVANOR_KERNEL=fast "$bin" --score "$work/ok.bin" --export "$work/fast.wav"
absent kernel-unknown "$work/fast.wav"

summary
