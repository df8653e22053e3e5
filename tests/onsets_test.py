#!/usr/bin/env python3
"""A tune imported from MIDI, rendered by the real program: every note of its
melody starts a sound in the audio at the note's time.

Usage: onsets_test.py ZELVANOR TUNE.mid
The note times come from the MIDI file itself (read here, apart from the
program's reader); each must start a rise of the exported WAV's loudness
(in 5 ms frames), and the middles of most gaps between notes must not.
"""
import os
import struct
import subprocess
import sys
import tempfile
import wave

FRAME = 220  # samples: 5 ms
# A pluck makes the sound at least this much louder within 40 ms; a string
# plucked again while it rings rises least (about 1.2).
MIN_RISE = 1.15


def note_times(path):
    """Note-on times in seconds of a format-0 or 1 file with a metrical division."""
    data = open(path, 'rb').read()
    division = struct.unpack('>H', data[12:14])[0]
    pos, events = 14, []
    while pos + 8 <= len(data):
        length = struct.unpack('>I', data[pos + 4:pos + 8])[0]
        chunk, pos = data[pos + 8:pos + 8 + length], pos + 8 + length
        i = tick = status = 0
        while i < len(chunk):
            delta = 0
            while True:
                b = chunk[i]
                i += 1
                delta = delta << 7 | (b & 0x7F)
                if b < 0x80:
                    break
            tick += delta
            if chunk[i] >= 0x80:
                status = chunk[i]
                i += 1
            if status == 0xFF:
                kind, n = chunk[i], chunk[i + 1]
                if kind == 0x51:
                    events.append((tick, 'tempo', int.from_bytes(chunk[i + 2:i + 5], 'big')))
                i += 2 + n
                status = 0
            elif status in (0xF0, 0xF7):
                i += 1 + chunk[i]
            else:
                size = 1 if status >> 4 in (0xC, 0xD) else 2
                if status >> 4 == 9 and chunk[i + 1] > 0:
                    events.append((tick, 'on', chunk[i]))
                i += size
    events.sort(key=lambda e: (e[0], e[1] != 'tempo'))
    seconds, last, tempo, times = 0.0, 0, 500000, []
    for tick, kind, value in events:
        seconds += (tick - last) * tempo / 1e6 / division
        last = tick
        if kind == 'tempo':
            tempo = value
        else:
            times.append(seconds)
    return sorted(set(round(t, 4) for t in times))


def levels(path):
    """The left channel's mean loudness in frames of FRAME samples."""
    with wave.open(path) as w:
        rate, frames = w.getframerate(), w.readframes(w.getnframes())
    left = struct.unpack('<%dh' % (len(frames) // 2), frames)[::2]
    return rate, [sum(abs(x) for x in left[k:k + FRAME]) / FRAME for k in range(0, len(left), FRAME)]


def rise(rate, level, t):
    """How much louder the 40 ms after t are than the 40 ms before it."""
    k = int(round(t * rate / FRAME))
    span = int(0.040 * rate / FRAME)
    before = sum(level[max(0, k - span):k]) / span
    return max(level[k:k + span]) / max(before, 1.0)


def main():
    zelvanor, tune = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, 'tune.wav')
        subprocess.run([zelvanor, '--score', tune, '--export', wav], check=True)
        rate, level = levels(wav)
    want = note_times(tune)
    # Each note where the score places it: at its own time, to the sample.
    ticks = [round(t * rate) / rate for t in want]
    at_notes = [rise(rate, level, t) for t in ticks]
    # The middle of each gap of 200 ms or more between notes: no pluck there.
    between = [rise(rate, level, (a + b) / 2) for a, b in zip(ticks, ticks[1:]) if b - a >= 0.2]
    weak = [(round(t, 3), round(r, 2)) for t, r in zip(want, at_notes) if r < MIN_RISE]
    # The echo repeats plucks later, so a gap may hold a rise; most hold none.
    between.sort()
    loud = between[len(between) // 2] >= MIN_RISE
    print('%d notes: the sound rises %.1f to %.1f times at them; %.1f to %.1f times between them'
          % (len(want), min(at_notes), max(at_notes), min(between), max(between)))
    if weak or loud:
        print('FAIL: notes without a rise (time, rise):', weak, '; the gaps rise as much:', loud)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
