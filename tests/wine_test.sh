#!/usr/bin/env bash
# Zelvanor.exe as a Windows user meets it, run under wine inside
# tools/wine-session.sh: exports byte-identical to the Linux build's, the
# piece played through DirectShow with its temporary file, Escape while
# rendering, a click on the close box while playing, and the window on the
# screen (wine draws its frame, as the session asks it to).
# Usage: wine_test.sh Zelvanor.exe winprobe.exe LINUX_ZELVANOR TUNING.exe TUNING_HOST
set -u
exe=$1 probe=$2 linux=$3 tuning_exe=$4 tuning_host=$5
if [[ -z ${WINEPREFIX:-} || -z ${DISPLAY:-} || -z ${WINE:-} ]]; then
  echo "wine_test: run me through tools/wine-session.sh" >&2
  exit 1
fi
source "$(dirname "$0")/lib.sh"
win() {  # runs a Windows program; its stderr without the noise of wine's libraries
  local err code
  err=$(mktemp -p "$work")
  "$WINE" "$@" 2>"$err"
  code=$?
  grep -v '^ALSA lib\|GStreamer-CRITICAL\|^$' "$err" >&2
  rm -f "$err"
  return $code
}
now() { date +%s.%N; }
elapsed() { echo "$(now) - $1" | bc; }  # seconds since a now() reading
at_most() { [[ $(echo "$1 <= $2" | bc) -eq 1 ]]; }

temp_win=$("$WINE" cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
temp_dir=$("$WINE" winepath -u "$temp_win" 2>/dev/null)
temp_dir=${temp_dir%/}
[[ -d $temp_dir ]] || { echo "wine_test: no temporary directory ($temp_win)"; exit 1; }
wavs() { find "$temp_dir" -maxdepth 1 -name '*.wav' | sort; }
rm -f "$temp_dir"/*.wav

# --- The maths library: every string and fret tunes to the same bits.
win "$tuning_exe" | tr -d '\r' >"$work/tuning-win.txt"
"$tuning_host" >"$work/tuning-linux.txt"
ok "tuning table differs from Linux: $(diff "$work/tuning-linux.txt" "$work/tuning-win.txt" | head -3)" \
  cmp -s "$work/tuning-linux.txt" "$work/tuning-win.txt"

# --- Exports: a table of scores, each byte-identical to the Linux build's,
# and the pinned ones to their SHA-256.
write_export_scores "$work"
for score in "${EXPORT_SCORES[@]}"; do
  name=${score:-built-in}
  args=()
  [[ -n $score ]] && args=(--score "$work/$score.bin")
  "$linux" "${args[@]}" --export "$work/$name-linux.wav"
  # The exe runs on drive Z:, where wine shows this machine's files.
  win "$exe" "${args[@]/#$work/Z:$work}" --export "Z:$work/$name-win.wav"
  code=$?
  ok "export $name exits $code" [ $code -eq 0 ]
  ok "export $name differs from Linux" cmp -s "$work/$name-linux.wav" "$work/$name-win.wav"
  check_pinned "$name" "$work/$name-win.wav"
done

# --- Errors reach the caller with their exit codes.
record 0 7 5 >"$work/string7.bin"
win "$exe" --score "Z:$work/string7.bin" --export "Z:$work/no.wav" >/dev/null 2>"$work/err"
code=$?
ok "bad score exits $code, says: $(cat "$work/err")" \
  bash -c "[[ $code -eq 2 ]] && grep -qF 'record 1 (bytes 00 00 07 05): names string 7' '$work/err'"
win "$exe" --score "Z:$work/plucks.bin" --export "Z:$work/no/such/out.wav" >/dev/null 2>"$work/err"
code=$?
ok "export to a missing folder exits $code, says: $(cat "$work/err")" \
  bash -c "[[ $code -eq 1 ]] && grep -qF 'No such file or directory' '$work/err'"
ok "help is printed" bash -c "'$WINE' '$exe' --help 2>/dev/null | grep -q 'Usage: zelvanor'"

# Starts the exe on a score in the background; sets pid and started.
start() {
  started=$(now)
  win "$exe" --score "Z:$1" >"$work/run.out" 2>"$work/run.err" &
  pid=$!
}
# Waits up to $1 seconds for the exe to end; sets code.
finish() {
  if wait_for_exit "$pid" "$1"; then
    wait "$pid"
    code=$?
  else
    kill "$pid"
    code=timeout
  fi
}
# Waits for the temporary WAV file of a piece of `ticks` ticks, written whole; sets wav.
wait_wav() { wait_for_wav "$temp_dir" "$(frames "$1")" "$pid"; }  # ticks

# --- A short piece plays to its end; its file lives in wine's Temp meanwhile.
{ record 0 1 0; record 0 17 $((3 * 16 + 7)); } >"$work/short.bin"
"$linux" --score "$work/short.bin" --export "$work/short-linux.wav"
start "$work/short.bin"
if wait_wav 0; then
  pass
  cp "$wav" "$work/played.wav"
  ok "the file played is not the export" cmp -s "$work/played.wav" "$work/short-linux.wav"
else
  fail "no temporary file appeared in $temp_dir"
fi
finish 15
took=$(elapsed "$started")
ok "a played piece exits $code: $(cat "$work/run.err")" [ "$code" = 0 ]
ok "the temporary file is left: $(wavs)" [ -z "$(wavs)" ]
# 3 s of waiting after the start of playback, then the half second piece.
ok "playback ended after $took s, before the piece could be heard" at_most 3.4 "$took"

# --- Names outside every ANSI code page, in Greek and Japanese letters: a
# score, an export target and a temporary directory. Each works, the export
# holds the Linux build's bytes, and a message names such a file as it is
# spelt. wine takes names and arguments from Unix in the locale's encoding,
# so this part runs in a UTF-8 locale.
export LC_ALL=C.UTF-8
uni=$work/Ζελβάνορ-音楽
mkdir -p "$uni/προσωρινά-一時"
cp "$work/plucks.bin" "$uni/παρτιτούρα-楽譜.bin"
win "$exe" --score "Z:$uni/παρτιτούρα-楽譜.bin" --export "Z:$uni/έξοδος-出力.wav" 2>"$work/err"
code=$?
ok "export through Greek and Japanese names exits $code: $(cat "$work/err")" [ $code -eq 0 ]
ok "the export through those names differs from Linux" \
  cmp -s "$work/plucks-linux.wav" "$uni/έξοδος-出力.wav"
ok "the export left more than its file: $(ls -A "$uni")" \
  [ "$(ls -A "$uni" | wc -l)" -eq 3 ]
win "$exe" --score "Z:$uni/παρτιτούρα-楽譜.bin" --export "Z:$uni/λείπει-無い/out.wav" 2>"$work/err"
code=$?
ok "export into a missing Greek folder exits $code, says: $(cat "$work/err")" \
  bash -c "[[ $code -eq 1 ]] && grep -qF 'λείπει-無い' '$work/err'"
cp "$work/short.bin" "$uni/σύντομο-短い.bin"
started=$(now)
# wine sets TEMP from its registry over the Unix environment's: cmd sets
# `temp` for the program instead (no quotes: cmd would keep wine's escaping
# of them, and these paths hold no spaces).
temp_uni=$("$WINE" winepath -w "$uni/προσωρινά-一時" 2>/dev/null)
exe_win=$("$WINE" winepath -w "$exe" 2>/dev/null)
win cmd /c "set temp=$temp_uni&& $exe_win --score Z:$uni/σύντομο-短い.bin" \
  >"$work/run.out" 2>"$work/run.err" &
pid=$!
if wait_for_wav "$uni/προσωρινά-一時" "$(frames 0)" "$pid"; then pass; else
  fail "no temporary file appeared in the Greek and Japanese temp directory"
fi
finish 15
ok "playing from Greek and Japanese names exits $code: $(cat "$work/run.err")" [ "$code" = 0 ]
ok "the temporary file is left: $(ls -A "$uni/προσωρινά-一時")" [ -z "$(ls -A "$uni/προσωρινά-一時")" ]
unset LC_ALL

# --- The window while rendering, then Escape: no file is ever made.
record 12000 1 0 >"$work/long.bin"  # 36 million samples: seconds to render even on the fastest kernel
start "$work/long.bin"
if win "$probe" wait 10; then
  win "$probe" inspect >"$work/inspect" 2>&1
  tr -d '\r' <"$work/inspect" >"$work/inspect.txt"
  read -r _ size _ at <<<"$(grep '^client' "$work/inspect.txt")"
  ok "client area is $size" [ "$size" = 318x29 ]
  ok "frame styles: $(tail -n1 "$work/inspect.txt")" \
    grep -q 'sysmenu 1 sizable 0 minbox 0 maxbox 0 dialogframe 1 appwindow 0 owned 1' "$work/inspect.txt"
  read -r _ fx fy fsize _ screen <<<"$(grep '^frame' "$work/inspect.txt" | tr ',' ' ')"
  fw=${fsize%x*} fh=${fsize#*x} sw=${screen%x*} sh=${screen#*x}
  ok "window at $fx,$fy ${fw}x$fh is not centred on ${sw}x$sh" \
    [ $((2 * fx + fw - sw)) -ge -1 -a $((2 * fx + fw - sw)) -le 1 -a $((2 * fy + fh - sh)) -ge -1 -a $((2 * fy + fh - sh)) -le 1 ]
  cx=${at%,*} cy=${at#*,}
  bar() {  # green pixels in a row of the client area on the screen
    import -window root -crop "318x1+$cx+$((cy + $1))" +repage "$work/row.png" 2>/dev/null
    convert "$work/row.png" txt:- | grep -c '#00C000'
  }
  first=$(bar 14)
  sleep 1
  second=$(bar 14)
  ok "the bar is not green or does not grow: $first then $second pixels" [ "$second" -gt "$first" ]
  ok "the bar reaches above row 4" [ "$(bar 3)" -eq 0 ]
  ok "the bar reaches below row 24" [ "$(bar 25)" -eq 0 -a "$(bar 24)" -gt 0 ]
  import -window root -crop "$((fw + 8))x$((fh + 8))+$((fx - 4))+$((fy - 4))" +repage \
    "$(dirname "$exe")/window.png" 2>/dev/null
  # The window takes the focus when shown; the key goes in as typed.
  xdotool key Escape
  escaped=$(now)
  finish 5
  ok "Escape while rendering exits $code: $(cat "$work/run.err")" [ "$code" = 0 ]
  ok "stopping took $(elapsed "$escaped") s after Escape" at_most "$(elapsed "$escaped")" 2
  ok "a file was written although rendering was stopped: $(wavs)" [ -z "$(wavs)" ]
else
  fail "the window did not appear: $(cat "$work/run.err")"
  finish 1
fi

# --- The close box during playback stops it; the file is deleted.
pluck_score 150 >"$work/ten.bin"  # about 10 s of sound
start "$work/ten.bin"
if wait_wav 150 && win "$probe" inspect >"$work/inspect" 2>&1; then
  read -r _ box < <(grep '^closebox' "$work/inspect" | tr -d '\r')
  sleep 3  # past the first 3 s of playback, into the polling
  xdotool mousemove "${box%,*}" "${box#*,}" click 1
  closed=$(now)
  finish 5
  ok "closing during playback exits $code: $(cat "$work/run.err")" [ "$code" = 0 ]
  ok "closing took $(elapsed "$closed") s" at_most "$(elapsed "$closed")" 1.5
  ok "the temporary file is left after closing: $(wavs)" [ -z "$(wavs)" ]
else
  fail "no temporary file or window for the close test: $(cat "$work/inspect")"
  finish 1
fi

# --- No sound device: a clear message, exit 1, and the file is deleted.
: >"$work/no-sound.conf"
ALSA_CONFIG_PATH=$work/no-sound.conf start "$work/short.bin"
finish 15
ok "without a sound device exits $code" [ "$code" = 1 ]
ok "without a sound device says: $(cat "$work/run.err")" \
  grep -q 'cannot play .*: no sound device could play it .*use --export FILE.wav' "$work/run.err"
ok "the temporary file is left without a sound device: $(wavs)" [ -z "$(wavs)" ]

# --- Started from Explorer there is no console: the error is a message box.
rm -f "$temp_dir"/*.wav
box=$(ALSA_CONFIG_PATH=$work/no-sound.conf win "$probe" detached "$exe" --score "Z:$work/short.bin")
code=$?
box=${box//$'\r'/}
ok "without a console or a sound device exits $code" [ "$code" = 1 ]
ok "the message box says: $box" grep -q '^box: cannot play .*: no sound device could play it' <<<"$box"
ok "the temporary file is left behind the message box: $(wavs)" [ -z "$(wavs)" ]

summary
