#!/usr/bin/env bash
# Memory of the longest valid score (last tick 32767: 98323050 samples, about
# 37 minutes, 393 MB for each of the two sample buffers): the peak of a whole
# export (/usr/bin/time -v), and what a playing run holds once playback has
# begun (its resident size, sampled from /proc, then stopped by Ctrl-C). A
# measurement for docs and reports, not a test: it takes a few minutes.
# Usage: tools/memory.sh [ZELVANOR]   (default build/zelvanor)
set -u
bin=$(realpath "${1:-build/zelvanor}")
. "$(dirname "$0")/../tests/lib.sh"
huge=$work/huge.bin
pluck_score 32767 >"$huge"
frames=$(frames 32767)

mb() { echo "$(($1 / 1024)) MiB"; }  # KiB

/usr/bin/time -v "$bin" --score "$huge" --export "$work/out.wav" 2>"$work/time.log" >/dev/null ||
  { cat "$work/time.log"; exit 1; }
peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.log")
echo "export: peak $(mb "$peak") resident"
rm -f "$work/out.wav"

mkdir "$work/t"
env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy temp="$work/t" \
  /usr/bin/time -v "$bin" --score "$huge" 2>"$work/play.log" &
runner=$!
app=""
for ((i = 0; i < 6000; i++)); do  # the render takes minutes
  app=${app:-$(pgrep -P "$runner")}
  kill -0 "$runner" 2>/dev/null || break
  wait_for_wav "$work/t" "$frames" "$runner" && break
  sleep 0.1
done
[[ -n ${wav:-} ]] || { echo "no temporary file appeared"; cat "$work/play.log"; exit 1; }
# Playback has begun once the player has read the file; sample for 5 s.
most=0
for ((i = 0; i < 50; i++)); do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status" 2>/dev/null || echo 0)
  ((rss > most)) && most=$rss
  sleep 0.1
done
kill -INT "$app"
wait "$runner"
echo "playing: $(mb "$most") resident (the stereo frames alone are $(mb $((frames * 4 / 1024))))"
echo "playing run: peak $(mb "$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/play.log")") resident while it rendered"
