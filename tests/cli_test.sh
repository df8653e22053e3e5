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
check version 0 "Zelvanor 1.00 by Tobrenk" "$bin" --version
check unknown-option 2 "unknown argument '--bogus'" "$bin" --bogus
check missing-value 2 "--export needs a file name" "$bin" --export

out=$work/out.wav
check missing-score 2 "cannot read score $work/missing.bin: No such file or directory" \
  "$bin" --score "$work/missing.bin" --export "$out"
absent missing-score "$out"
check directory-score 2 "it is a directory" "$bin" --score "$work" --export "$out"
: >"$work/empty.bin"
check empty-score 2 "the score holds 0 bytes" "$bin" --score "$work/empty.bin" --export "$out"
absent empty-score "$out"
record 0 7 5 >"$work/string7.bin"
check bad-string 2 "record 0 (bytes 00 00 07 05): names string 7" \
  "$bin" --score "$work/string7.bin" --export "$out"
absent bad-string "$out"
{ record 0 1 0; record 0 9 13; } >"$work/touch.bin"
check bad-touch 2 "touch.bin: record 1 (bytes 00 00 09 0D): harmonic touch 13" \
  "$bin" --score "$work/touch.bin" --export "$out"
{ record 0 1 0; record 0 17 5; } >"$work/point.bin"
check bad-point 2 "pluck point 0" "$bin" --score "$work/point.bin" --export "$out"
record -5 1 0 >"$work/short.bin"
check short-song 2 "at least 8000 samples" "$bin" --score "$work/short.bin" --export "$out"
record 0 5 13 >"$work/fret.bin"
check unstable-fret 2 "fret 13 on string 5 is too high" "$bin" --score "$work/fret.bin" --export "$out"
absent invalid-records "$out"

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

# ZELVANOR_KERNEL forces a render kernel: every one writes the same bytes; an
# unknown name is refused before anything is rendered.
check kernel-portable 0 "" env ZELVANOR_KERNEL=portable "$bin" --score "$work/ok.bin" \
  --export "$work/portable.wav"
if cmp -s "$out" "$work/portable.wav"; then pass; else fail "the portable kernel's export differs"; fi
check kernel-unknown 2 "zelvanor: ZELVANOR_KERNEL: unknown kernel 'fast'; this CPU runs: portable" \
  env ZELVANOR_KERNEL=fast "$bin" --score "$work/ok.bin" --export "$work/fast.wav"
absent kernel-unknown "$work/fast.wav"

summary
