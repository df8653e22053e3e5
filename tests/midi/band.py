#!/usr/bin/env python3
"""Writes band.mid: a small arrangement made as General MIDI songs are, with a
tempo track and named tracks, each on its own channel with its own program,
and drums on channel 10. Run it from this folder: python3 band.py"""


def number(n):  # a variable-length number
    out = [n & 0x7F]
    while n > 0x7F:
        n >>= 7
        out.insert(0, 0x80 | (n & 0x7F))
    return bytes(out)


def track(events):
    data = b"".join(events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + len(data).to_bytes(4, "big") + data


def name(text):
    return b"\x00\xff\x03" + number(len(text)) + text


def part(title, channel, program, notes, beat=480):
    """notes: (key, beats) in a row; a list of keys sounds as a chord."""
    c = channel - 1
    events = [name(title)]
    if program is not None:
        events.append(b"\x00" + bytes([0xC0 | c, program]))
    rest = 0
    for keys, beats in notes:
        keys = keys if isinstance(keys, list) else [keys]
        if not keys[0]:
            rest += beats * beat
            continue
        for i, k in enumerate(keys):
            events.append(number(rest if i == 0 else 0) + bytes([0x90 | c, k, 90]))
        rest = 0
        for i, k in enumerate(keys):
            events.append(number(beats * beat if i == 0 else 0) + bytes([0x80 | c, k, 0]))
    return track(events)


tempo = track([name(b"Band"), b"\x00\xff\x51\x03\x07\xa1\x20", b"\x00\xff\x58\x04\x04\x02\x18\x08"])
melody = [(76, 1), (74, 1), (72, 1), (74, 1), (76, 1), (76, 1), (76, 2),
          (74, 1), (74, 1), (74, 2), (76, 1), (79, 1), (79, 2)]
second = [(k - 4, b) for k, b in melody]
chords = [([60, 64, 67], 4), ([60, 64, 67], 4), ([59, 62, 67], 4), ([60, 64, 67], 4)]
bass = [(36, 2), (43, 2), (36, 2), (36, 2), (43, 2), (43, 2), (36, 2), (36, 2)]
drums = [(36, 1), (38, 1)] * 8
tracks = [
    tempo,
    part(b"Melody 1", 1, 73, melody),  # Flute
    part(b"Melody 2", 2, 56, second),  # Trumpet
    part(b"Guitar", 3, 24, chords),  # Acoustic Guitar (nylon)
    part(b"Bass", 4, 33, bass),  # Electric Bass (finger)
    part(b"Drums", 10, None, drums),
    # A name that would steer a terminal: printed escaped.
    part(b"Pad \x1b[31mred\xff", 5, 89, [([0], 8), ([55, 62], 8)]),  # Pad 2 (warm)
]
header = b"MThd" + (6).to_bytes(4, "big") + (1).to_bytes(2, "big") + \
    len(tracks).to_bytes(2, "big") + (480).to_bytes(2, "big")
with open("band.mid", "wb") as f:
    f.write(header + b"".join(tracks))
