#!/usr/bin/env bash
# Faults a user can meet, injected into real runs of the program: a full disk,
# a file size limit, unusable directories, an unreadable score, and stop
# signals while rendering and while writing. Each case checks the exit code,
# the one-line message, and that no file is left behind. Malformed scores are
# in cli_test.sh's table.
set -u
bin=$1
source "$(dirname "$0")/lib.sh"

ok=$work/ok.bin  # 22050 samples: an 88244-byte WAV file
{ record 0 1 0; record 0 17 $((3 * 16 + 7)); } >"$ok"

# --- Permissions. Root reads and writes everything, so those cases run as
# an unprivileged user on a copy of the program that user may execute.
if make_public "$bin" "$ok"; then
  install -m 000 "$ok" "$pub/unreadable.bin"
  check unreadable-score 2 "cannot read score $pub/unreadable.bin: Permission denied" \
    as_user "$pub/zelvanor" --score "$pub/unreadable.bin" --export "$pub/out.wav"
  mkdir -m 555 "$pub/locked"
  check export-into-unwritable-dir 1 "cannot create $pub/locked/out.wav: Permission denied" \
    as_user "$pub/zelvanor" --score "$pub/ok.bin" --export "$pub/locked/out.wav"
  only unwritable "$pub" zelvanor ok.bin unreadable.bin locked
  only unwritable "$pub/locked"
else
  skip "permission cases: cannot run the program as user 65534 (no setpriv, or not allowed)"
fi

# --- Export target faults: exit 1, the path and the cause named, nothing left.
mkdir "$work/target"
check export-onto-a-directory 1 "cannot write $work/target: Is a directory" \
  "$bin" --score "$ok" --export "$work/target"
only export-onto-a-directory "$work/target"
only export-onto-a-directory "$work" ok.bin out err pub target

# File size limit while writing (SIGXFSZ is ignored by the program, so the
# write fails with EFBIG instead of killing it). An earlier file at the
# target stays as it was.
big=$work/big
mkdir "$big"
check file-too-large 1 "cannot write $big/out.wav: File too large" \
  with_limit -f 16 "$bin" --score "$ok" --export "$big/out.wav"
only file-too-large "$big"
echo earlier >"$big/out.wav"
check file-too-large-keeps-old 1 "File too large" \
  with_limit -f 16 "$bin" --score "$ok" --export "$big/out.wav"
if [[ $(cat "$big/out.wav") == earlier ]]; then pass; else fail "file-too-large changed the earlier file"; fi
only file-too-large-keeps-old "$big" out.wav

# Disk full: a 64 KiB file system, mounted in a private mount namespace. The
# check of what is left runs inside, before the file system goes away.
full=$work/full
mkdir "$full"
if can_mount_tmpfs; then
  check disk-full 1 "cannot write $full/out.wav: No space left on device" \
    on_full_disk "$full" "$bin" --score "$ok" --export "$full/out.wav"
else
  skip "disk-full: cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)"
fi

# --- Stop signals while the file is written: a stop request that comes in
# while the data is written means nothing is put in place. strace delivers
# the signal on the write() of the frame data (88200 bytes); a first traced
# run finds which write that is, since a sanitizer build makes writes of its
# own. LeakSanitizer cannot run under ptrace.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
if can_strace; then
  nth=$(frame_write_number "$bin" --score "$ok" --export "$work/probe.wav")
  rm -f "$work/probe.wav"
  for sig in "${STOP_SIGNALS[@]}"; do
    dir=$work/sig-write-$sig
    mkdir "$dir"
    check "sig$sig-while-writing" 130 "stopped; $dir/out.wav was not written" \
      strace -o /dev/null -e trace=write -e inject=write:signal=SIG$sig:when=${nth:-0} \
      "$bin" --score "$ok" --export "$dir/out.wav"
    only "sig$sig-while-writing" "$dir"
  done
  # A second signal while the sibling file is written ends the run at once,
  # and removes that file too: strace holds the write of the frames for 2 s
  # while both signals arrive.
  for sig in INT HUP; do
    dir=$work/sig-twice-$sig
    mkdir "$dir"
    strace -o /dev/null -e trace=write -e inject=write:delay_enter=2000000:when=${nth:-0} \
      "$bin" --score "$ok" --export "$dir/out.wav" >"$work/out" 2>"$work/err" &
    tracer=$!
    for ((i = 0; i < 200; i++)); do  # the sibling exists once its frames are being written
      [[ -n $(ls -A "$dir") ]] && break
      sleep 0.02
    done
    app=$(pgrep -P "$tracer")
    kill -"$sig" "$app"
    sleep 0.1
    kill -"$(other_signal "$sig")" "$app"
    wait "$tracer"
    rc=$?
    if [[ $rc -eq 130 ]] && grep -qxF "zelvanor: stopped at once" "$work/err"; then pass; else
      fail "sig$sig-twice-while-writing: exit $rc (want 130, stopped at once):"; cat "$work/err"
    fi
    only "sig$sig-twice-while-writing" "$dir"
  done
else
  skip "signals while writing: strace is missing or cannot trace here"
fi

# --- Not enough memory: the longest score needs two buffers of 393 MB; an
# address-space limit of 512 MB refuses them. A sanitizer build cannot start
# under such a limit at all, so the case is skipped there.
huge=$work/huge.bin
pluck_score 32767 >"$huge"
if (with_limit -v 524288 "$bin" --version) >/dev/null 2>&1; then
  mkdir "$work/oom"
  check out-of-memory 1 "not enough memory to render the piece" \
    with_limit -v 524288 "$bin" --score "$huge" --export "$work/oom/out.wav"
  only out-of-memory "$work/oom"
else
  skip "out-of-memory: this build cannot run under an address-space limit (sanitizer build)"
fi

# --- A huge valid score: last tick 32767, 98323050 samples, two buffers of
# 393 MB each. It renders with a progress bar on a terminal and stops on
# SIGINT or SIGTERM: exit 130, the message, no file. Rendering it whole would
# take minutes, so an ignored stop shows as a missed deadline.
for sig in INT TERM; do
  dir=$work/huge-$sig log=$work/huge-$sig.log
  mkdir "$dir"
  rm -f "$work/pid"
  # A terminal, so the progress bar is drawn; $$ is the program's pid after exec.
  script -qfec "echo \$\$ >'$work/pid'; exec '$bin' --score '$huge' --export '$dir/out.wav'" \
    "$log" </dev/null >/dev/null 2>&1 &
  runner=$!
  for ((i = 0; i < 1200; i++)); do  # up to 2 minutes for 1% of the piece
    grep -qF '  1%' "$log" 2>/dev/null && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -qF '  1%' "$log"; then
    fail "huge-$sig: no progress shown:"; cat -v "$log"
    kill -KILL "$(cat "$work/pid")" 2>/dev/null
    wait "$runner"
    continue
  fi
  start=$(date +%s%N)
  kill -"$sig" "$(cat "$work/pid")"
  if ! wait_for_exit "$runner" 20; then
    fail "huge-$sig: still running 20 s after SIG$sig"
    kill -KILL "$(cat "$work/pid")"
  fi
  wait "$runner"
  rc=$?
  echo "huge-$sig: ended $((($(date +%s%N) - start) / 1000000)) ms after SIG$sig, exit $rc"
  if [[ $rc -eq 130 ]] && grep -qF "stopped; $dir/out.wav was not written" "$log"; then
    pass
  else
    fail "huge-$sig: exit $rc (want 130), output:"; cat -v "$log"
  fi
  only "huge-$sig" "$dir"
done

summary
