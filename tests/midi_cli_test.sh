#!/usr/bin/env bash
# MIDI files in and out, end to end: zelvanor-score import, midi and tab on
# files made by abc2midi and lilypond, the refusals of bad files, and the
# player reading a MIDI file as the import writes it.
set -u
score=$1 player=$2 src=$3
. "$(dirname "$0")/lib.sh"
midi=$src/tests/midi

for tune in scarborough amazing-grace ode-to-joy; do
  check "import-$tune" 0 "" "$score" import "$midi/$tune.mid" "$work/$tune.txt"
  check "plays-$tune" 0 "zelvanor plays this score" "$score" check "$work/$tune.txt"
done
# Each note at its nearest sample: ode-to-joy's quarter notes, 22050
# samples at 120 a minute, fall between ticks.
check_eq import-exact "$(grep -v '^#' "$work/ode-to-joy.txt" | sed -n 5p | awk '{print $1, $2}')" \
  "7+1050 pluck"
# --grid places every time on its tick, byte for byte as the import always
# did (these sums are of the import before it placed notes at samples).
declare -A grid_sums=(
  [scarborough]=ef8fdd890b1f002ce930d35dd20da5a6b17c002576765edf477dd3ff268dd6a9
  [amazing-grace]=b751cbfd58a15b42446b766820f45a80a1710e7734b718b3df76e638675db1cd
  [ode-to-joy]=08a7448deea06b487781e041942fc1e5a9f506e7e4a0939b55e5f2cfc35ed06b
  [band]=7872661491e314c839380e7138a8ac79a32a59ece75d7b86e8a9cce03f5a7f56
)
for tune in "${!grid_sums[@]}"; do
  "$score" import "$midi/$tune.mid" "$work/grid-$tune.txt" --grid 2>/dev/null
  check_eq "grid-$tune" "$(sha256sum <"$work/grid-$tune.txt" | cut -d' ' -f1)" "${grid_sums[$tune]}"
done
check grid-compiles 0 "" "$score" compile "$work/grid-scarborough.txt" "$work/grid.bin"
# Warnings: a line for each kind of change, with its count and first place;
# --verbose gives each, with the source's bar and beat.
check import-warns 0 "warning: $midi/amazing-grace.mid: 3 notes below the low E string were raised by octaves (first at 3:2, C2)" \
  "$score" import "$midi/amazing-grace.mid" "$work/ag.txt"
check_eq import-warns-lines "$(wc -l <"$work/err")" 5
check import-verbose 0 "warning: $midi/amazing-grace.mid: 3:2: C2 lies below the low E string; played C3" \
  "$score" import "$midi/amazing-grace.mid" "$work/ag.txt" --verbose
check_eq import-verbose-lines "$(wc -l <"$work/err")" 7
ok import-comments grep -qE 'pluck +[0-9] +point 3 +amp [0-9]+ +# 1:1 D4$' "$work/scarborough.txt"
# Down a fourth: the bass below the low E goes up an octave, as import moves
# it, and the notes that leave their strings find others.
check transpose-down 0 "warning: $work/amazing-grace.txt:8: D2 lies below the low E string; played D3" \
  "$score" transpose -5 "$work/amazing-grace.txt" "$work/ag-down.txt"
check transpose-down-plays 0 "zelvanor plays this score" "$score" check "$work/ag-down.txt"
# transpose reads a MIDI file as the import writes it, comments and all.
check transpose-midi 0 "" "$score" transpose 2 "$midi/scarborough.mid" "$work/up.txt"
ok transpose-midi-comments grep -qE 'pluck +[0-9] +point 3 +amp [0-9]+ +# 1:1 E4$' "$work/up.txt"
check import-stdout 0 "# Imported from a MIDI file" "$score" import "$midi/scarborough.mid"

# The player reads the MIDI file as the import writes it: the same bytes.
check export-midi 0 "" "$player" --score "$midi/scarborough.mid" --export "$work/a.wav"
check export-text 0 "" "$player" --score "$work/scarborough.txt" --export "$work/b.wav"
ok export-same cmp -s "$work/a.wav" "$work/b.wav"

# Loud music comes in quieter: one scale for every strength, so that no
# sample reaches full scale, told in one line; the player reads the MIDI file
# the same way, and says nothing. ode-to-joy plucks at amplitude 8 and
# clipped 26 samples; an E chord on six strings at velocity 127 (amplitude
# 15), written here, clipped 5265.
check scaled-told 0 "zelvanor-score: $midi/ode-to-joy.mid: pluck strengths scaled by 7/8 (amplitudes 8 became 7) so that no sample reaches full scale: unscaled, 26 samples clipped and the loudest moment was 105 % of full scale" \
  "$score" import "$midi/ode-to-joy.mid" "$work/ode.txt" --grid
check scaled-unclipped 0 "samples at full scale none" "$score" stats "$work/ode.txt"
check scaled-told-exact 0 "zelvanor-score: $midi/ode-to-joy.mid: pluck strengths scaled by 7/8 (amplitudes 8 became 7) so that no sample reaches full scale: unscaled, 8 samples clipped and the loudest moment was 112 % of full scale" \
  "$score" import "$midi/ode-to-joy.mid" "$work/ode.txt"
check scaled-unclipped-exact 0 "samples at full scale none" "$score" stats "$work/ode.txt"
check scaled-player 0 "" "$player" --score "$midi/ode-to-joy.mid" --export "$work/c.wav"
ok scaled-player-quiet test ! -s "$work/err"
"$player" --score "$work/ode.txt" --export "$work/d.wav"
ok scaled-player-same cmp -s "$work/c.wav" "$work/d.wav"
on= off=
for key in '\50' '\57' '\64' '\70' '\73' '\100'; do  # E2 B2 E3 G#3 B3 E4
  on+="\0\220$key\177" off+="\0\200$key\0"
done
# All on at once; all off 384 ticks (two seconds) later: the delta \203\0.
printf "MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\65$on\203$off\0\377\57\0" >"$work/chord.mid"
check chord-scaled 0 "chord.mid: pluck strengths scaled by 5/15 (amplitudes 15 became 5) so that no sample reaches full scale: unscaled, 5265 samples clipped" \
  "$score" import "$work/chord.mid" "$work/chord.txt"
check_eq chord-six-plucks "$(grep -c 'pluck .* amp 5 ' "$work/chord.txt")" 6
check chord-unclipped 0 "samples at full scale none" "$score" stats "$work/chord.txt"
check unclipped-not-scaled 0 "" "$score" import "$midi/scarborough.mid" "$work/sc.txt"
ok unclipped-not-told bash -c "! grep -q 'scaled' '$work/err'"

# Options: each changes what it says; bad values are usage errors.
# A time as samples: 12+1500 is 37500.
last_sample() { grep -v '^#' "$1" | tail -1 | awk '{split($1, t, "+"); print t[1] * 3000 + t[2]}'; }
"$score" import "$midi/ode-to-joy.mid" "$work/slow.txt" --stretch 2 2>/dev/null
# Twice the samples, each rounded once: within one of twice the rounded.
late=$(($(last_sample "$work/slow.txt") - 2 * $(last_sample "$work/ode-to-joy.txt")))
ok "stretch-doubles ($late)" test $((late * late)) -le 1 -a "$(last_sample "$work/slow.txt")" -gt 1400000
check track-chosen 0 "" "$score" import "$midi/ode-to-joy.mid" "$work/bass.txt" --track 2
ok track-fewer test "$(grep -c pluck "$work/bass.txt")" -lt "$(grep -c pluck "$work/ode-to-joy.txt")"
# Left ringing, the strings are damped at the end, and where the hand has to
# let a note go (the warning says where).
check let-ring 0 "5:3: D4 left ringing on string 2 (fret 3) let go for C5" \
  "$score" import "$midi/scarborough.mid" "$work/ring.txt" --let-ring --pluck-point=5 --grid
check_eq let-ring-mutes "$(awk '/mute/ {print $1}' "$work/ring.txt" | uniq -c | xargs)" "1 123 2 212"
check_eq let-ring-grid "$(sha256sum <"$work/ring.txt" | cut -d' ' -f1)" \
  10ea7ab4a48dedb57eaec14a73d47253e4423bb31af946c935671e337a8fc488
ok pluck-point grep -q "point 5" "$work/ring.txt"
check bad-channel 2 "import: --channel takes channels from 1 to 16, not '17'" \
  "$score" import "$midi/scarborough.mid" --channel 17
check bad-stretch 2 "import: --stretch takes a factor" "$score" import "$midi/scarborough.mid" --stretch 0
check option-twice 2 "import: --stretch given twice" "$score" import x --stretch 1 --stretch 2
for ms in 101 -1 x ''; do
  check "bad-strum-$ms" 2 "import: --strum takes milliseconds per string from 0 to 100 (e.g. 15), not '$ms'" \
    "$score" import "$midi/scarborough.mid" --strum "$ms"
done
check strum-grid 2 "import: --strum places plucks between ticks, and --grid keeps every time on a tick; give one of them" \
  "$score" import "$midi/scarborough.mid" --strum 15 --grid
check grid-twice 2 "import: --grid given twice" "$score" import x --grid --grid
# A strummed chord: the E chord written above, down from the low string,
# 15 ms (662 samples) a string.
check strum 0 "" "$score" import "$work/chord.mid" "$work/strum.txt" --strum=15
check_eq strum-order "$(grep pluck "$work/strum.txt" | awk '{print $1 "/" $3}' | xargs)" \
  "0/6 0+662/5 0+1324/4 0+1986/3 0+2648/2 1+310/1"
check no-track 2 "there is no track 9; the file has" "$score" import "$midi/ode-to-joy.mid" --track 9
check import-text 2 "is not a MIDI file" "$score" import "$work/scarborough.txt"

# A file with several parts: listed, and chosen by number, list and name.
band=$midi/band.mid
check parts-listed 0 "    5  Bass                       4  Electric Bass (finger)       8  C2-G2    1-4" \
  "$score" parts "$band"
ok parts-escaped grep -qF 'Pad \x1B[31mred\xFF' "$work/out"
ok parts-no-escape-byte test "$(grep -c "$(printf '\033')" "$work/out")" = 0
check parts-text 2 "is not a MIDI file" "$score" parts "$work/scarborough.txt"
plucks() { grep -c pluck "$1"; }
check track-by-name 0 "" "$score" import "$band" "$work/bass-name.txt" --track bass
check track-by-number 0 "" "$score" import "$band" "$work/bass-number.txt" --track=5
ok track-name-is-number cmp -s "$work/bass-name.txt" "$work/bass-number.txt"
check_eq track-bass-notes "$(plucks "$work/bass-name.txt")" 8
check track-list 0 "" "$score" import "$band" "$work/two.txt" --track "Melody 1,5"
ok track-list-more test "$(plucks "$work/two.txt")" -gt 13
check track-repeated 0 "" "$score" import "$band" "$work/two-again.txt" --track 2 --track Bass
ok track-repeated-same cmp -s "$work/two.txt" "$work/two-again.txt"
check channel-by-instrument 0 "" "$score" import "$band" "$work/flute.txt" --channel flute
check_eq channel-flute-notes "$(plucks "$work/flute.txt")" 13
check track-ambiguous 2 "band.mid: 'melody' names tracks 2 (Melody 1) and 3 (Melody 2); give one's number or its whole name" \
  "$score" import "$band" --track melody
check track-unknown 2 "band.mid: no track is named 'Lead'; 'zelvanor-score parts FILE' lists them" \
  "$score" import "$band" --track Lead
check list-empty-item 2 "import: --track takes tracks by number or name, separated by commas; '1,,2' has an empty one" \
  "$score" import "$band" --track 1,,2
# The player takes the same choice, and the same score comes of it.
check player-track 0 "" "$player" --score "$band" --track Bass --export "$work/bass-a.wav"
check player-track-text 0 "" "$player" --score "$work/bass-number.txt" --export "$work/bass-b.wav"
ok player-track-same cmp -s "$work/bass-a.wav" "$work/bass-b.wav"
# The player is quiet about the import; with --verbose it gives the parts
# taken and every change.
check player-quiet 0 "" "$player" --score "$band" --export "$work/band.wav"
ok player-quiet-empty test ! -s "$work/err"
check player-verbose 0 "zelvanor: warning: $band: 1:1: C2 lies below the low E string; played C3" \
  "$player" --score "$band" --track 2,3,4,5,7 --export "$work/band.wav" --verbose
ok player-verbose-parts grep -qF "zelvanor: $band: took 5 of 6 parts, as chosen" "$work/err"

# With nothing chosen, the import takes the guitar parts of a file that has
# any, and says so first; otherwise every part but the percussion.
check default-guitar 0 "zelvanor-score: $band: took 1 of 6 parts, its guitar part: track 4 Guitar (Acoustic Guitar (nylon)); --track and --channel choose others" \
  "$score" import "$band" "$work/default.txt"
check_eq default-guitar-first "$(head -c 14 "$work/err")" "zelvanor-score"
"$score" import "$band" "$work/guitar.txt" --track 4 2>/dev/null
ok default-is-guitar cmp -s "$work/default.txt" "$work/guitar.txt"
check default-all 0 "zelvanor-score: $midi/ode-to-joy.mid: took 2 of 2 parts, every part: track 2 (no program), 3 (no program)" \
  "$score" import "$midi/ode-to-joy.mid" "$work/ode.txt"
check player-default 0 "zelvanor: $band: took 1 of 6 parts, its guitar part" \
  "$player" --score "$band" --export "$work/band.wav" --verbose
check player-track-unknown 2 "band.mid: no track is named 'Lead'" "$player" --score "$band" --track Lead --export "$work/x.wav"
ok player-track-unknown-no-wav test ! -e "$work/x.wav"
check player-track-text-score 2 "--channel and --track choose the parts of a MIDI file; $work/scarborough.txt is not one" \
  "$player" --score "$work/scarborough.txt" --channel 1 --export "$work/x.wav"

# Bad files: one line naming the byte, exit 2, nothing written.
bad() {  # name, message, bytes (printf format)
  printf "$3" >"$work/bad.mid"
  check "bad-$1" 2 "bad.mid is a MIDI file that cannot be read: $2" \
    "$score" import "$work/bad.mid" "$work/out.txt"
  check_eq "bad-$1-lines" "$(wc -l <"$work/err")" 1
  ok "bad-$1-nothing-written" test ! -e "$work/out.txt"
  check "bad-$1-player" 2 "bad.mid is a MIDI file that cannot be read: $2" \
    "$player" --score "$work/bad.mid" --export "$work/out.wav"
  ok "bad-$1-no-wav" test ! -e "$work/out.wav"
}
head='MThd\0\0\0\6\0\0\0\1\0\140'
bad truncated-chunk "byte 14: a chunk is truncated: 5 of its 8 header bytes are there" "${head}MTrk\0"
bad track-past-end "byte 18: the chunk's length 9 runs past the end of the file (2 bytes follow)" \
  "${head}MTrk\0\0\0\11\0\220"
bad running-status "byte 23: data byte 0x3C where a status byte belongs" "${head}MTrk\0\0\0\3\0\74\100"
bad long-number "byte 22: a delta time is a variable-length number longer than 4 bytes" \
  "${head}MTrk\0\0\0\10\201\202\203\204\5\220\74\100"
# At 96 ticks a quarter and 120 a minute, tick 1 000 000 is 5208 s.
bad too-long "byte 25: the note at 2605:1.67 falls at score tick 76562+1500, past the score's last tick 32767" \
  "${head}MTrk\0\0\0\12\275\204\100\220\74\100\0\200\74\0"

# Out again: MIDI and tablature. Every pluck comes back at its sample, and a
# score on ticks on them.
plucks() { grep pluck "$1" | awk '{print $1, $NF}' | sort; }
for form in scarborough grid-scarborough; do
  check "midi-out-$form" 0 "" "$score" midi "$work/$form.txt" "$work/back.mid"
  check "midi-back-$form" 0 "" "$score" import "$work/back.mid" "$work/back.txt"
  ok "midi-round-trip-$form" diff <(plucks "$work/$form.txt") <(plucks "$work/back.txt")
done
# The pitch wheel and the pedal too: a file that bends and holds comes back
# record for record.
wheel=$src/fuzz/corpus/midi/pedal-and-wheel.mid
"$score" import "$wheel" "$work/wheel.txt" 2>/dev/null
"$score" midi "$work/wheel.txt" "$work/wheel-out.mid"
check midi-back-bends 0 "" "$score" import "$work/wheel-out.mid" "$work/wheel-back.txt"
records() { grep -v '^#' "$1" | awk '{print $1, $2, $3, $4}'; }
ok midi-round-trip-bends diff <(records "$work/wheel.txt") <(records "$work/wheel-back.txt")
check_eq midi-bends-kept "$(grep -c bend "$work/wheel-back.txt")" 138
# A score to its last tick goes out and back in: a note that rings past the
# last tick is cut there, and the one struck on it rings to the end.
printf '32700 fret 6 3\n32700 pluck 6 point 3 amp 8\n32767 pluck 1 point 3 amp 8\n' >"$work/end.txt"
check midi-to-the-end 0 "" "$score" midi "$work/end.txt" "$work/end.mid"
check import-to-the-end 0 "notes sounding past the score's last tick were cut there (first at 1113:1.98, G2)" \
  "$score" import "$work/end.mid" "$work/end-back.txt"
check_eq import-to-the-end-plucks "$(grep pluck "$work/end-back.txt" | awk '{print $1, $NF}' | tr '\n' ' ')" \
  "32700 G2 32767 E4 "
check midi-terminal 2 "standard output is a terminal" script -qec "$score midi $work/back.txt -" /dev/null
check tab-piece 0 "" "$score" tab "$src/resources/zelvanor-score.txt" "$work/tab.txt"
check_eq tab-first-line "$(head -1 "$work/tab.txt")" "tick 0"
check_eq tab-strings "$(sed -n '2,7s/|.*//p' "$work/tab.txt" | tr -d '\n')" "eBGDAE"
check_eq tab-width "$(awk '{ if (length($0) > m) m = length($0) } END { print m }' "$work/tab.txt")" 80
check tab-midi 0 "tick 0" "$score" tab "$midi/scarborough.mid"

summary
