#!/usr/bin/env bash
# Where the sound goes and what goes in, against the real programs: pipes,
# FIFOs, devices, standard output, links, modes, the same file as input and
# output, standard input and text scores.
set -u
bin=$1 tool=$2
. "$(dirname "$0")/lib.sh"

ok=$work/ok.bin  # 22050 samples: an 88244-byte WAV file
{ record 0 1 0; record 0 17 $((3 * 16 + 7)); } >"$ok"
ref=$work/ref.wav
"$bin" --score "$ok" --export "$ref" || { echo "cannot export the reference"; exit 1; }

same() {  # name, file that must hold the reference bytes
  if cmp -s "$ref" "$2"; then pass; else fail "$1: $2 does not hold the exported WAV"; fi
}
kind() {  # name, path, expected `stat -c %F` kind
  local got
  got=$(stat -c %F "$2" 2>&1)
  if [[ $got == "$3" ]]; then pass; else fail "$1: $2 is a $got, not a $3"; fi
}

# --- Standard output: a pipe gets the whole file; a terminal is refused.
"$bin" --score "$ok" -o - | cat >"$work/piped.wav"
same stdout-pipe "$work/piped.wav"
"$bin" --score "$ok" -o /dev/stdout | cat >"$work/devstdout.wav"
same dev-stdout-pipe "$work/devstdout.wav"
"$bin" --score "$ok" -o /dev/stdout >"$work/redirected.wav"
same dev-stdout-file "$work/redirected.wav"
kind dev-stdout-file "$work/redirected.wav" "regular file"
script -qfec "'$bin' --score '$ok' -o -; echo \"exit \$?\"" "$work/tty.log" </dev/null >/dev/null 2>&1
if grep -q "^zelvanor: standard output is a terminal; send the output to a file or a pipe" "$work/tty.log" &&
   grep -q "^exit 2" "$work/tty.log" && [[ $(grep -c "^zelvanor" "$work/tty.log") -eq 1 ]]; then
  pass
else
  fail "stdout-terminal:"; cat -v "$work/tty.log"
fi

# --- A FIFO is written in place, and its reader gets the whole file.
mkfifo "$work/fifo"
timeout 90 cat "$work/fifo" >"$work/from-fifo.wav" &
reader=$!
check fifo 0 "" timeout 60 "$bin" --score "$ok" --export "$work/fifo"
wait "$reader"
same fifo "$work/from-fifo.wav"
kind fifo "$work/fifo" "fifo"

# Process substitution is a pipe behind /dev/fd/N; a socket cannot be opened,
# and says so, but is never replaced by a file.
"$bin" --score "$ok" -o >(cat >"$work/substituted.wav")
wait $!
same process-substitution "$work/substituted.wav"
if python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/sock"; then
  check socket 1 "cannot write $work/sock: No such device or address" \
    "$bin" --score "$ok" --export "$work/sock"
  kind socket "$work/sock" "socket"
else
  skip "socket: cannot make a Unix socket here"
fi

# --- A character device of the test's own (never the system's /dev/null):
# still that device afterwards; it swallowed the bytes, or said it was full.
dev=$work/dev
mkdir "$dev"
if mknod "$dev/null" c 1 3 2>/dev/null && mknod "$dev/full" c 1 7 2>/dev/null; then
  check char-device 0 "" "$bin" --score "$ok" --export "$dev/null"
  kind char-device "$dev/null" "character special file"
  check full-device 1 "cannot write $dev/full: No space left on device" \
    "$bin" --score "$ok" --export "$dev/full"
  kind full-device "$dev/full" "character special file"
  only char-device "$dev" null full
else
  skip "character devices: cannot make device nodes here (needs root)"
fi

# --- A regular file is replaced whole, through a hidden sibling: its mode,
# owner and group stay; a symbolic link stays and its target is replaced.
echo earlier >"$work/kept.wav"
chmod 640 "$work/kept.wav"
owner=$(id -u):$(id -g)
if [[ $(id -u) -eq 0 ]]; then owner=65534:65534; chown "$owner" "$work/kept.wav"; fi
check replace 0 "" "$bin" --score "$ok" --export "$work/kept.wav"
same replace "$work/kept.wav"
got=$(stat -c '%a %u:%g' "$work/kept.wav")
if [[ $got == "640 $owner" ]]; then pass; else fail "replace: mode and owner now $got, want 640 $owner"; fi
mkdir "$work/links"
echo earlier >"$work/links/target.wav"
ln -s target.wav "$work/links/link.wav"
ln -s missing.wav "$work/links/dangling.wav"
check symlink 0 "" "$bin" --score "$ok" --export "$work/links/link.wav"
check dangling-symlink 0 "" "$bin" --score "$ok" --export "$work/links/dangling.wav"
kind symlink "$work/links/link.wav" "symbolic link"
same symlink "$work/links/target.wav"
same dangling-symlink "$work/links/missing.wav"
only symlink "$work/links" link.wav target.wav dangling.wav missing.wav
umask 022
check new-file 0 "" "$bin" --score "$ok" --export "$work/links/new.wav"
got=$(stat -c %a "$work/links/new.wav")
if [[ $got == 644 ]]; then pass; else fail "new-file: mode $got, want 644 under umask 022"; fi

# A file its owner made read-only is left alone, as by any other writer.
# Root may write anything, so this runs as an unprivileged user.
as_user() {
  if [[ $(id -u) -eq 0 ]]; then setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; else "$@"; fi
}
pub=$work/pub
chmod 711 "$work"
mkdir -m 777 "$pub"
install -m 755 "$bin" "$pub/zelvanor"
install -m 644 "$ok" "$pub/ok.bin"
if as_user "$pub/zelvanor" --version >/dev/null 2>&1; then
  as_user sh -c "echo earlier >'$pub/locked.wav' && chmod 444 '$pub/locked.wav'"
  check read-only-file 1 "cannot write $pub/locked.wav: Permission denied" \
    as_user "$pub/zelvanor" --score "$pub/ok.bin" --export "$pub/locked.wav"
  if [[ $(cat "$pub/locked.wav") == earlier ]]; then pass; else fail "read-only-file was replaced"; fi
else
  skip "read-only file: cannot run the program as user 65534 (no setpriv, or not allowed)"
fi

# --- An output that is the input is refused, however it is named.
cp "$ok" "$work/score.bin"
ln "$work/score.bin" "$work/hardlink.bin"
ln -s score.bin "$work/symlink.bin"
for out in score.bin hardlink.bin symlink.bin; do
  check "same-file-$out" 2 "zelvanor: $work/$out is the input $work/score.bin; write the output to another file" \
    "$bin" --score "$work/score.bin" --export "$work/$out"
  if cmp -s "$ok" "$work/score.bin"; then pass; else fail "same-file-$out: the score was changed"; fi
done
check same-file-stdio 2 "standard output is the input standard input" \
  bash -c '"$1" --score - -o - <"$2" 1<>"$2"' _ "$bin" "$work/score.bin"
if cmp -s "$ok" "$work/score.bin"; then pass; else fail "same-file-stdio: the score was changed"; fi
printf '0 fret 2 5\n0 pluck 2 point 3 amp 5\n' >"$work/x.txt"
cp "$work/x.txt" "$work/x.orig"
ln -s x.txt "$work/x-link.txt"
for out in x.txt x-link.txt; do
  check "score-tool-same-file-$out" 2 "zelvanor-score: $work/$out is the input $work/x.txt" \
    "$tool" compile "$work/x.txt" "$work/$out"
done
check score-tool-roll-same-file 2 "is the input" "$tool" roll "$work/x.txt" "$work/x.txt"
if cmp -s "$work/x.txt" "$work/x.orig"; then pass; else fail "score-tool-same-file: the source was changed"; fi

# --- What goes in: standard input, text scores, and what is plainly not a score.
"$bin" --score - -o "$work/stdin.wav" <"$ok"
same score-from-stdin "$work/stdin.wav"
printf '# the two records of ok.bin\n0 fret 1 0\n0 pluck 1 point 3 amp 7\n' >"$work/ok.txt"
check text-score 0 "" "$bin" --score "$work/ok.txt" -o "$work/text.wav"
same text-score "$work/text.wav"
"$bin" --score=- --export=- <"$work/ok.txt" | cat >"$work/text-stdin.wav"
same text-score-stdin "$work/text-stdin.wav"
check wav-as-score 2 "zelvanor: $ref is a WAV file, not a score" "$bin" --score "$ref" -o "$work/w.wav"
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\4\0\377\57\0' >"$work/tune.mid"
check midi-as-score 2 "zelvanor: $work/tune.mid is a MIDI file with no notes to play" \
  "$bin" --score "$work/tune.mid" -o "$work/w.wav"
printf '0 fret 2 5\n\n0 plcuk 2 point 3 amp 5\n' >"$work/bad.txt"
check text-error 2 "zelvanor: $work/bad.txt:3: unknown kind 'plcuk'" \
  "$bin" --score "$work/bad.txt" -o "$work/w.wav"
printf '0 fret 2 5\n0 harmonic 7 3\n' >"$work/string7.txt"
check text-refused 2 "zelvanor: standard input:2: names string 7" \
  bash -c '"$1" --score - -o "$2" <"$3"' _ "$bin" "$work/w.wav" "$work/string7.txt"
check option-as-value 2 "--export needs a file name, not the option '--score'" \
  "$bin" --export --score "$ok"
if [[ -e $work/--score ]]; then fail "option-as-value wrote a file named --score"; else pass; fi


# --- Durable replacement: the sibling is synced before it takes the name, and
# the directory after the rename, for both programs (seen with strace).
synced_rename() {  # name, output, command...
  local name=$1 out=$2 seq
  shift 2
  # LeakSanitizer cannot run under strace.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    strace -f -y -o "$work/sync.trace" -e trace=fsync,fdatasync,rename,renameat,renameat2 "$@" \
    >/dev/null 2>&1 || { fail "$name: the command failed under strace"; return; }
  # fsync of the sibling, the rename of that sibling onto the output, fsync of
  # the output's directory; in that order.
  seq=$(awk -v out="$out" -v dir="$(dirname "$out")" '
    /fsync\(/ && index($0, "/." ) && !s1 { s1 = NR }
    /rename/ && index($0, "\"" out "\"") { r = NR }
    /fsync\(/ && index($0, "<" dir ">") { d = NR }
    END { print (s1 && r && d && s1 < r && r < d) ? "ok" : "s1=" s1 " r=" r " d=" d }' "$work/sync.trace")
  if [[ $seq == ok ]]; then pass; else fail "$name: no fsync, rename, fsync of the directory ($seq):"; cat "$work/sync.trace"; fi
}
if can_strace; then
  mkdir "$work/sync"
  synced_rename export-synced "$work/sync/out.wav" "$bin" --score "$ok" --export "$work/sync/out.wav"
  synced_rename export-replace-synced "$work/sync/out.wav" "$bin" --score "$ok" --export "$work/sync/out.wav"
  "$tool" decompile "$ok" >"$work/sync/ok.txt"
  synced_rename score-tool-synced "$work/sync/ok.bin" "$tool" compile "$work/sync/ok.txt" "$work/sync/ok.bin"
  only sync-leaves-nothing "$work/sync" out.wav ok.txt ok.bin
else
  skip "durable replacement: strace is missing or cannot trace here"
fi

summary
