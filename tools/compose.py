#!/usr/bin/env python3
"""Writes the piece that zelvanor performs as a text score.

The music is set down below note by note, as a guitarist would finger it:
which string, which pitch, how hard and where it is plucked, where a finger
touches a node for a harmonic, when the hand damps a string. This script
turns that into score records, adding the fret records a fingering needs,
and prints the readable text score with its sections and bars as comments:

    python3 tools/compose.py > resources/zelvanor-score.txt
    python3 tools/compose.py --report    # counts per string against the targets

Every moment fits one hand: wherever something is plucked, the fretted
notes still sounding lie within four frets of each other (the piece's test
measures it with notation/hand.h). A phrase keeps the hand in one position;
it moves while open strings sound, or once it has damped what it held.

The committed text score is the source the build compiles; this script is
the convenient way to rewrite it. Standard library only.
"""

import sys

# Open strings in note numbers (41 is A4 at 440 Hz): E4 B3 G3 D3 A2 E2.
OPEN = {1: 36, 2: 31, 3: 27, 4: 22, 5: 17, 6: 12}
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
MUTE = 255


def note_number(name):
    """'F#4' -> 34. Octaves start at C; E2 is 12."""
    pitch, octave = name[:-1], int(name[-1])
    return NAMES.index(pitch) + 12 * (octave + 1) - 28


def note_name(n):
    m = n + 28
    return f"{NAMES[m % 12]}{m // 12 - 1}"


def harmonic_name(s, h):
    """The pitch of a natural harmonic touched at h twelfths of string s."""
    step = {6: 12, 3: 24, 9: 24, 4: 19, 8: 19, 2: 31, 10: 31}[h]
    return note_name(OPEN[s] + step)


class Piece:
    """Collects the gestures of the performance in time order."""

    def __init__(self):
        self.events = []  # (tick, seq, kind, string, value, amp, point, note)
        self.headings = {}  # tick -> comment lines printed before it

    def _add(self, t, kind, s, value=0, amp=0, point=0, note=""):
        self.events.append((t, len(self.events), kind, s, value, amp, point, note))

    def heading(self, t, *lines):
        self.headings.setdefault(t, []).extend(lines)

    def play(self, t, s, pitch, amp, point, note="", refret=False):
        """Pluck string s stopped at the fret that gives `pitch`."""
        fret = note_number(pitch) - OPEN[s]
        assert 0 <= fret <= 11, (t, s, pitch)
        self._add(t, "fret", s, fret, note="refret" if refret else "")
        self._add(t, "pluck", s, amp=amp, point=point, note=note)

    def slur(self, t, s, pitch, note=""):
        """A new fret under a ringing string: the pitch changes, no pluck."""
        fret = note_number(pitch) - OPEN[s]
        self._add(t, "fret", s, fret, note=note or "slur")

    def harmonic(self, t, s, h, amp, point, note="", refret=False):
        """Touch string s at h twelfths, open, and pluck it."""
        self._add(t, "touch", s, h)
        self._add(t, "fret", s, 0, note="refret" if refret else "")
        self._add(t, "pluck", s, amp=amp, point=point, note=note or "harmonic")

    def pluck(self, t, s, amp, point, note="", fret=None):
        """Pluck string s as it is stopped and touched now; `fret` names
        the fret again in the score."""
        if fret is not None:
            self._add(t, "fret", s, fret, note="refret")
        self._add(t, "pluck", s, amp=amp, point=point, note=note)

    def touch(self, t, s, h):
        self._add(t, "touch", s, h, note="force")

    def lift(self, t, s):
        """The finger leaves the node; what sounds keeps ringing."""
        self._add(t, "touch", s, 0, note="force")

    def mute(self, t, *strings):
        for s in strings:
            self._add(t, "mute", s)

    def records(self):
        """Score records in time order, with the fret records a fingering
        needs: a fret is written when a note needs another fret than the
        string holds, when the string was damped, and where a note names
        its fret again (refret)."""
        fret = {s: 0 for s in OPEN}
        touch = {s: 0 for s in OPEN}
        out = []
        for t, _, kind, s, value, amp, point, note in sorted(self.events):
            if kind == "mute":
                out.append((t, "mute", s, MUTE, ""))
                fret[s] = MUTE
            elif kind == "fret":
                if fret[s] != value or note:
                    comment = "" if note in ("", "refret") else note
                    out.append((t, "fret", s, value, comment))
                    fret[s] = value
            elif kind == "touch":
                if touch[s] != value or note == "force":
                    out.append((t, "harmonic", s, value, ""))
                    touch[s] = value
            elif kind == "pluck":
                plain = note_name(OPEN[s] + (0 if fret[s] == MUTE else fret[s]))
                if touch[s] in (1, 5, 7, 11):
                    sounding = f"{plain} muffled by the touch at {touch[s]}/12"
                elif touch[s]:
                    sounding = harmonic_name(s, touch[s]) + " harmonic"
                else:
                    sounding = plain
                comment = sounding + (f", {note}" if note and note != "harmonic" else "")
                out.append((t, "pluck", s, (point, amp), comment))
        check_bend(out)
        return out


# The render loop bends string 4 from tick 48 to tick 80 and leaves it at
# the tuning it found at tick 48: the string is fretted at tick 46 and must
# not be fretted or damped again before tick 114.
BEND_FRET_TICK, BEND_FREE_FROM = 46, 114


def check_bend(records):
    frets = [t for t, kind, s, _, _ in records if s == 4 and kind in ("fret", "mute")]
    around = [t for t in frets if BEND_FRET_TICK <= t < BEND_FREE_FROM]
    assert around == [BEND_FRET_TICK], f"string 4 is fretted at {around} during the bend"


def compose():
    p = Piece()
    opening(p)
    theme(p, 96, second=False)
    harmonics(p, 288)
    theme(p, 456, second=True)
    ending(p, 648)
    return p


def opening(p):
    play, slur, mute, head = p.play, p.slur, p.mute, p.heading
    head(0, "Opening (ticks 0-95): E minor in free time. The melody on string 2",
         "starts on E4 and climbs over E minor and C major 7, the hand in fifth",
         "position; it damps the chord and string 4 is fretted at E3 (tick 46).",
         "At tick 48 the render loop drops string 4 about 1.4 semitones and lets",
         "it glide back to pitch by tick 80: the E3 plucked at 48 is a slow bend",
         "from a blue third of the B chord, through its major third D#, up to the",
         "tonic, reached as the bass falls from B to E. String 4 keeps that fret",
         "until tick 114, so the hand stays in second position until then, the",
         "melody on string 1.")
    head(0, "", "Em, in fifth position")
    play(0, 2, "E4", 5, 3, "melody")
    play(0, 6, "E2", 4, 4, "bass")
    play(4, 5, "E3", 3, 5)
    play(8, 4, "G3", 3, 5)
    play(12, 3, "B3", 3, 6)
    play(16, 2, "F#4", 4, 3, "melody")
    head(24, "Cmaj7: the bass C3 on string 6")
    mute(22, 6)
    mute(23, 5)
    play(24, 6, "C3", 4, 4, "bass")
    p.pluck(24, 2, 5, 3, "melody, slid up")
    slur(25, 2, "G4", "slide up to G4")
    play(28, 4, "G3", 2, 5, refret=True)
    play(32, 3, "B3", 2, 6, refret=True)
    play(36, 2, "F#4", 4, 3, "melody")
    slur(40, 2, "E4", "pull-off to E4")
    head(42, "the hand damps the chord; string 4 fretted at E3 for the bend")
    mute(42, 6)
    mute(43, 4)
    mute(44, 3)
    slur(46, 4, "E3", "fretted, silent until plucked")
    mute(47, 2)
    head(48, "B: the bend of string 4 (ticks 48-80) over an open B-F# fifth")
    play(48, 5, "B2", 4, 5, "bass")
    p.pluck(48, 4, 6, 3, "bent: starts 1.4 semitones flat")
    play(56, 1, "F#4", 2, 6)
    play(64, 2, "B3", 2, 6)
    p.pluck(64, 5, 3, 6, "again, softly")
    mute(62, 1)
    play(72, 1, "F#4", 1, 7, "an echo")
    head(80, "Em: the bend arrives at E3 as the bass falls to E")
    mute(77, 2)
    play(80, 6, "E2", 5, 4, "bass")
    play(80, 1, "G4", 5, 3, "melody")
    play(84, 3, "G3", 3, 5)
    play(88, 2, "B3", 3, 5)
    play(92, 1, "A4", 4, 3, "melody")
    head(95, "a breath before the theme")
    mute(94, 3)
    mute(95, 2, 1)


def theme(p, t0, second):
    """Eight bars of 3/4, an eighth note every 4 ticks; alternating bass.
    Each bar keeps the hand in one position; it moves while only open
    strings sound or where the notes it held have been damped."""
    play, slur, mute, head, lift = p.play, p.slur, p.mute, p.heading, p.lift
    if not second:
        head(t0, "Theme (ticks 96-287): eight bars of 3/4, an eighth note every 4",
             "ticks: Em C Am B | Em Am B7 Em. Alternating bass, arpeggio on the",
             "middle strings, the melody on strings 1 and 2. Each bar keeps the",
             "left hand in one position; a fretted note is damped where the hand",
             "leaves it.")
    else:
        head(t0, "Theme again (ticks 456-647), the melody in thirds and sixths;",
             "the leading tone D#5 rises to an E5 harmonic.")
    b = [t0 + 24 * k for k in range(8)]

    def em_bar(t):
        # Seventh position: B4 on string 1, the bass an octave up on string 5.
        play(t, 6, "E2", 5, 4, "bass", refret=True)
        play(t, 1, "B4", 5, 3, "melody")
        if second:
            play(t, 2, "G4", 4, 4, "third")
            mute(t + 7, 1, 2)
            play(t + 8, 2, "F#4", 4, 3, "melody, slid up")
            slur(t + 9, 2, "G4", "slide up to G4")
            play(t + 8, 3, "E4", 3, 4, "third")
            play(t + 12, 2, "A4", 4, 3, "melody")
            slur(t + 12, 3, "F#4", "slide up to F#4")
            mute(t + 15, 3)
            play(t + 16, 1, "B4", 5, 3, "melody")
            play(t + 16, 2, "G4", 4, 4, "third")
        else:
            play(t, 4, "B3", 3, 5)
            play(t + 4, 3, "G3", 3, 5, refret=True)
            mute(t + 7, 1, 4)
            play(t + 8, 2, "F#4", 4, 3, "melody, slid up")
            slur(t + 9, 2, "G4", "slide up to G4")
            play(t + 12, 2, "A4", 4, 3, "melody")
            mute(t + 15, 2)
            play(t + 16, 1, "B4", 5, 3, "melody")
        play(t + 16, 5, "E3", 4, 5, "bass, an octave up")
        mute(t + 23, 1)

    def b_bar(t):
        # Second position: a B chord under the melody's E4 falling to D#4,
        # the low E string's harmonic above it. The bass of the bar before,
        # on string 5, is damped first: plucked again while it rings, the
        # string would sound its B2 far louder than the rest.
        head(t, "B: a half close; the low E string touched at 8/12 rings B3,",
             "the melody's E4 falls to D#4")
        mute(t - 2, 5)
        mute(t, 4, 3)
        p.harmonic(t, 6, 8, 6, 2)
        play(t, 5, "B2", 5, 4, "bass")
        play(t, 2, "E4", 5, 3, "melody")
        slur(t + 1, 2, "D#4", "slide down to D#4, held")
        play(t + 4, 4, "F#3", 3, 5)
        play(t + 8, 3, "B3", 3, 5)
        slur(t + 12, 3, "A3", "pull-off to A3")
        mute(t + 16, 3)
        p.pluck(t + 16, 6, 4, 3, "harmonic again")
        play(t + 20, 3, "A3", 2, 6)
        lift(t + 21, 6)

    t = b[0]
    if second:
        head(t, "Em, in seventh position")
        # Strings 4 and 3 are still damped from the end of the harmonics.
        mute(t - 3, 6)
        mute(t - 2, 1)
        mute(t - 1, 2)
        em_bar(t)
    else:
        head(t, "Em, in second position: string 4 still holds the bent E3")
        p.pluck(t, 4, 3, 5, "the bent string, at pitch again")
        p.pluck(t, 6, 5, 4, "bass")
        play(t, 2, "E4", 5, 3, "melody")
        play(t + 4, 3, "G3", 3, 5, refret=True)
        mute(t + 7, 2)
        play(t + 8, 2, "D#4", 4, 3, "melody, slid up")
        slur(t + 9, 2, "E4", "slide up to E4")
        play(t + 12, 1, "F#4", 4, 3, "melody")
        mute(t + 12, 2)
        play(t + 16, 1, "G4", 5, 3, "melody")
        mute(t + 16, 6)
        play(t + 16, 5, "B2", 4, 5, "bass", refret=True)
        slur(t + 18, 4, "F#3", "hammer-on: string 4 fretted again")
        mute(t + 22, 4)
        mute(t + 23, 1)

    t = b[1]
    head(t, "C, in fifth position: the bass C3 on string 6")
    mute(t - 1, 5)
    if second:
        mute(t - 1, 2)
    play(t, 6, "C3", 5, 4, "bass")
    play(t, 4, "G3", 3, 5)
    play(t, 1, "C5", 5, 3, "melody")
    if second:
        play(t, 3, "E4", 4, 4, "sixth")
        mute(t + 3, 3)
    else:
        play(t + 4, 3, "C4", 3, 5)
        mute(t + 23, 3)
    play(t + 8, 2, "E4", 3, 5)
    play(t + 12, 1, "B4", 4, 3, "melody")
    mute(t + 15, 2)
    play(t + 16, 1, "A4", 4, 3, "melody")
    if second:
        mute(t + 16, 4)
        play(t + 16, 2, "C4", 3, 4, "sixth")
        mute(t + 23, 2)
    play(t + 16, 6, "G2", 4, 5, "bass")

    t = b[2]
    mute(t - 3, 1)
    mute(t - 2, 6)
    if not second:
        mute(t - 1, 4)
    play(t, 5, "A2", 5, 4, "bass")
    head(t, "Am, in fifth position")
    if second:
        play(t, 2, "G4", 5, 3, "melody")
        play(t, 3, "E4", 4, 4, "third")
        play(t + 8, 2, "E4", 4, 3, "melody")
        play(t + 12, 2, "F#4", 4, 3, "melody")
        play(t + 16, 2, "G4", 5, 3, "melody")
        play(t + 16, 3, "E4", 4, 4, "third")
        mute(t + 23, 2)
    else:
        play(t, 2, "G4", 5, 3, "melody")
        play(t, 4, "A3", 3, 5)
        play(t + 4, 3, "C4", 3, 5)
        play(t + 8, 2, "E4", 4, 3, "melody")
        play(t + 12, 2, "F#4", 4, 3, "melody")
        play(t + 16, 2, "G4", 5, 3, "melody")
        play(t + 20, 4, "A3", 2, 6)
        mute(t + 23, 2)
    play(t + 16, 5, "E3", 4, 5, "bass")

    b_bar(b[3])

    t = b[4]
    head(t, "Em, in seventh position")
    mute(t - 2, 5, 4)
    mute(t - 1, 3, 2)
    if second:
        mute(t - 1, 1)
    em_bar(t)
    if not second:
        mute(t + 22, 3)

    t = b[5]
    mute(t, 6)
    play(t, 5, "A2", 5, 4, "bass")
    play(t, 1, "C5", 5, 3, "melody")
    if second:
        head(t, "Am, in eighth position")
        play(t, 3, "E4", 4, 4, "sixth")
        play(t + 8, 1, "C#5", 7, 2, "melody, the high point, slid up")
        slur(t + 9, 1, "D5", "slide up to D5")
        play(t + 8, 3, "F4", 4, 4, "sixth")
        play(t + 12, 1, "C5", 5, 3, "melody")
        slur(t + 12, 3, "E4", "pull-off to E4")
        play(t + 16, 1, "B4", 5, 3, "melody")
        play(t + 16, 3, "D4", 3, 4, "sixth")
        mute(t + 23, 1)
    else:
        head(t, "Am, in seventh position")
        play(t, 4, "A3", 3, 5)
        play(t + 4, 3, "G3", 3, 5)
        mute(t + 7, 4)
        play(t + 8, 1, "D5", 5, 3, "melody")
        play(t + 8, 2, "B3", 3, 5)
        play(t + 12, 1, "C5", 4, 3, "melody")
        mute(t + 15, 2)
        play(t + 16, 1, "B4", 5, 3, "melody")
        play(t + 20, 3, "B3", 2, 6, refret=True)
    play(t + 16, 5, "E3", 4, 5, "bass")

    t = b[6]
    mute(t - 2, 5)  # as before the B bar
    if second:
        mute(t - 1, 2)
        mute(t - 3, 3)
        head(t, "B7 in sixth position, the melody climbing to the leading tone")
        play(t, 6, "B2", 5, 4, "bass")
        play(t, 5, "D#3", 3, 5)
        play(t, 2, "A4", 5, 3, "melody")
        play(t + 4, 4, "A3", 3, 5)
        mute(t + 8, 6)
        play(t + 8, 1, "C5", 5, 3, "melody")
        play(t + 8, 2, "F#4", 3, 5)
        play(t + 12, 3, "D#4", 3, 5)
        mute(t + 12, 2)
        mute(t + 15, 1)
        mute(t + 16, 5)
        play(t + 16, 1, "D#5", 6, 2, "melody: the leading tone, fret 11")
        mute(t + 20, 1)
        play(t + 20, 5, "D#3", 2, 6)
    else:
        head(t, "B7, in first position")
        play(t, 5, "B2", 5, 4, "bass")
        play(t, 4, "D#3", 3, 5)
        play(t, 1, "A4", 5, 3, "melody")
        play(t + 4, 3, "A3", 3, 5, refret=True)
        play(t + 8, 1, "F#4", 5, 3, "melody")
        mute(t + 16, 5, 1)
        play(t + 16, 2, "D#4", 5, 3, "melody")
        play(t + 16, 6, "F#2", 4, 5, "bass")
        mute(t + 20, 4)
        play(t + 20, 5, "D#3", 2, 6)
        mute(t + 23, 2)

    t = b[7]
    head(t, "Em")
    if not second:
        mute(t - 2, 6)
    mute(t - 3, 4)
    mute(t - 1, 3)
    slur(t, 5, "E3", "hammer-on: D#3 rises to E3")
    play(t, 6, "E2", 5, 4, "bass")
    if second:
        p.harmonic(t, 1, 6, 6, 2, "the leading tone resolved")
        play(t + 4, 3, "G3", 3, 5)
        play(t + 8, 2, "B3", 3, 5)
        lift(t + 9, 1)
        play(t + 12, 3, "G3", 2, 6, refret=True)
    else:
        play(t, 2, "E4", 5, 3, "melody")
        play(t + 4, 3, "G3", 3, 5)
        play(t + 8, 2, "B3", 3, 5)
        play(t + 12, 3, "G3", 2, 6, refret=True)
    play(t + 16, 5, "E3", 3, 5, "bass")


def harmonics(p, t0):
    mute, head, harm, lift, pluck = p.mute, p.heading, p.harmonic, p.lift, p.pluck
    head(t0, "Harmonics (ticks 288-455): natural harmonics only, each string open",
         "and touched at a node, the finger lifted once the harmonic sounds:",
         "6/12 (an octave up), 8/12 (an octave and a fifth), 3/12 and 9/12",
         "(two octaves), 2/12 (two octaves and a fifth). Em Am G Bm | Em Am B.")
    b = [t0 + 24 * k for k in range(7)]
    t = b[0]
    head(t - 4, "a finger laid on string 5 at 5/12 damps its E3")
    p.touch(t - 4, 5, 5)
    lift(t - 1, 5)
    head(t, "Em")
    mute(t - 2, 6, 4)
    mute(t - 1, 3, 2, 1)
    harm(t, 6, 6, 6, 3)
    harm(t + 4, 5, 8, 5, 3)
    lift(t + 5, 6)
    harm(t + 8, 3, 6, 6, 3)
    lift(t + 9, 5)
    harm(t + 12, 2, 6, 6, 3)
    harm(t + 16, 1, 6, 6, 3)
    pluck(t + 20, 2, 4, 4)
    t = b[1]
    head(t, "Am")
    harm(t, 5, 6, 6, 3)
    harm(t + 4, 4, 8, 6, 3)
    pluck(t + 8, 2, 5, 3)
    pluck(t + 12, 5, 4, 4)
    pluck(t + 12, 2, 4, 4)
    lift(t + 13, 5)
    harm(t + 16, 6, 3, 5, 2)
    lift(t + 21, 6)
    mute(t + 22, 3)
    mute(t + 23, 2, 1)
    t = b[2]
    head(t, "G")
    harm(t, 6, 8, 6, 3)
    lift(t + 1, 4)
    p.touch(t + 4, 4, 9)
    pluck(t + 4, 4, 6, 2)
    pluck(t + 8, 3, 5, 3, fret=0)
    pluck(t + 12, 2, 5, 3, fret=0)
    lift(t + 13, 6)
    pluck(t + 16, 4, 5, 2)
    lift(t + 21, 3)
    lift(t + 22, 2)
    t = b[3]
    head(t, "Bm")
    harm(t, 2, 8, 6, 3)
    harm(t, 6, 8, 5, 3)
    pluck(t + 12, 2, 5, 3)
    lift(t + 13, 6)
    lift(t + 17, 4)
    head(t + 21, "the hand damps the bells")
    mute(t + 21, 6, 4)
    mute(t + 23, 3, 2)
    t = b[4]
    head(t, "Em")
    harm(t, 6, 6, 6, 3)
    harm(t, 1, 6, 6, 3)
    harm(t + 4, 5, 8, 5, 3)
    lift(t + 5, 6)
    harm(t + 8, 3, 9, 5, 2)
    lift(t + 9, 5)
    pluck(t + 16, 3, 4, 4, fret=0)
    lift(t + 17, 1)
    lift(t + 21, 3)
    mute(t + 23, 1)
    t = b[5]
    head(t, "Am")
    harm(t, 5, 6, 6, 3)
    pluck(t + 4, 2, 5, 3, fret=0)
    lift(t + 5, 5)
    harm(t + 8, 5, 2, 5, 1)
    harm(t + 12, 6, 9, 5, 2)
    pluck(t + 16, 2, 4, 4)
    lift(t + 21, 5)
    lift(t + 22, 6)
    mute(t + 23, 6, 3)
    t = b[6]
    head(t, "B")
    harm(t, 6, 8, 6, 3)
    pluck(t, 2, 5, 3)
    harm(t + 4, 5, 6, 4, 4, "the seventh of B7")
    harm(t + 8, 1, 8, 5, 2)
    lift(t + 9, 6)
    lift(t + 10, 5)
    lift(t + 13, 1)
    lift(t + 23, 2)


def ending(p, t0):
    play, mute, head, lift = p.play, p.mute, p.heading, p.lift
    head(t0, "Ending (ticks 648-788): the opening's E4 once more over Em, Cmaj7,",
         "B7; a slowing arpeggio to a full E minor chord that rings, is damped",
         "from the bass up, and leaves a last E5 harmonic dying away alone.")
    t = t0
    head(t, "Em")
    mute(t - 3, 3)
    mute(t - 2, 6)
    mute(t - 1, 2, 1)
    play(t, 6, "E2", 4, 4, "bass")
    play(t, 2, "E4", 5, 3, "melody")
    play(t + 4, 5, "E3", 3, 5)
    play(t + 8, 4, "G3", 3, 5)
    play(t + 16, 2, "F#4", 4, 3, "melody")
    t += 24
    head(t, "Cmaj7")
    mute(t - 2, 5)
    play(t, 6, "C3", 4, 4, "bass")
    p.pluck(t, 2, 5, 3, "melody, slid up")
    p.slur(t + 1, 2, "G4", "slide up to G4")
    play(t + 4, 4, "G3", 3, 5, refret=True)
    play(t + 8, 3, "B3", 3, 5)
    play(t + 12, 2, "F#4", 4, 3, "melody")
    p.slur(t + 16, 2, "E4", "pull-off to E4")
    t += 24
    head(t, "B7, slowing; the bass muffled by a finger at 1/12")
    mute(t - 2, 6, 4)
    mute(t - 1, 3, 2)
    p.touch(t, 5, 1)
    play(t, 5, "B2", 4, 4, "bass")
    play(t, 4, "D#3", 3, 5)
    play(t + 5, 3, "A3", 3, 5)
    play(t + 10, 2, "D#4", 4, 3, "melody")
    lift(t + 23, 5)
    t += 24
    head(t, "Em, the last chord, left to ring")
    mute(t - 2, 5, 4)
    mute(t - 1, 3, 2, 1)
    play(t, 6, "E2", 5, 4, "bass")
    play(t + 2, 5, "B2", 4, 5)
    play(t + 4, 4, "E3", 4, 5)
    play(t + 6, 3, "G3", 4, 5)
    play(t + 8, 2, "B3", 4, 5)
    play(t + 10, 1, "E4", 5, 4, "melody")
    # The sound has to die away inside the piece: its length is fixed by the
    # last record's tick, 788, and only half a second follows it. Every
    # string but the top one is damped, since an open string keeps ringing
    # in sympathy through the bridge; the harmonic then fades on its own,
    # about 20 dB a second, to below -70 dBFS at the end. The records the
    # damping takes are given back where the score damped a string that was
    # already damped or named a fret again, so every count stays on target.
    head(t + 34, "the hand damps the chord from the bass up")
    mute(t + 34, 6, 5, 4)
    mute(t + 38, 3, 2)
    head(t + 40, "a finger on the node turns the ringing E4 into a last E5 harmonic,",
         "which rings on alone and dies away")
    p.harmonic(t + 40, 1, 6, 3, 1, "a last harmonic, left to die away", refret=True)
    head(t + 68, "the finger leaves the node in the silence: the last record")
    lift(t + 68, 1)


HEADER = """\
# Zelvanor: the piece, a fingerstyle study in E minor, about 54 seconds.
#
#   Opening        ticks   0-95   free time; string 4 bent up to E3 (48-80)
#   Theme          ticks  96-287  eight bars of 3/4
#   Harmonics      ticks 288-455  natural harmonics only
#   Theme again    ticks 456-647  the melody in thirds and sixths
#   Ending         ticks 648-788  an E minor chord; a last harmonic dies away
#
# Written by tools/compose.py (python3 tools/compose.py > this file); the
# build compiles it with zelvanor-score. One record a line: the tick (3000
# samples, 68 ms), the kind, the string (1 is high E, 6 low E) and the
# parameters: fret S F, mute S, harmonic S TWELFTHS (0 lifts the finger),
# pluck S point P amp A.
"""


def write(records, headings, out):
    out.write(HEADER)
    shown = set()
    for t, kind, s, value, comment in records:
        if t not in shown and t in headings:
            out.write("\n")
            for line in headings[t]:
                out.write("# " + line + "\n" if line else "\n")
        shown.add(t)
        if kind == "mute":
            text = f"{t:6d}  mute      {s}"
        elif kind == "fret":
            text = f"{t:6d}  fret      {s}  {value}"
        elif kind == "harmonic":
            text = f"{t:6d}  harmonic  {s}  {value}"
        else:
            point, amp = value
            text = f"{t:6d}  pluck     {s}  point {point}  amp {amp}"
        if comment:
            text = text.ljust(40) + "# " + comment
        out.write(text + "\n")


# What the piece must add up to, string by string (1 to 6).
TARGET = {
    "pluck": [36, 54, 34, 21, 33, 29],
    "fret": [59, 83, 62, 36, 39, 37],
    "touch": [8, 4, 4, 4, 16, 18],
}


def report(records, out):
    """Per-string counts next to the targets, for the composer."""
    rows = {k: [0] * 6 for k in ("pluck", "fret", "touch", "mute", "lift")}
    ticks = {}
    for t, kind, s, value, _ in records:
        ticks[t] = ticks.get(t, 0) + 1
        key = {"mute": "fret", "fret": "fret", "harmonic": "touch", "pluck": "pluck"}[kind]
        rows[key][s - 1] += 1
        if kind == "mute":
            rows["mute"][s - 1] += 1
        if kind == "harmonic" and value == 0:
            rows["lift"][s - 1] += 1
    for key in ("pluck", "fret", "touch"):
        diff = [a - b for a, b in zip(rows[key], TARGET[key])]
        out.write(f"{key:6} {rows[key]} target {TARGET[key]} diff {diff}\n")
    out.write(f"mutes  {rows['mute']} = {sum(rows['mute'])} (target 122)\n")
    out.write(f"lifts  {rows['lift']} = {sum(rows['lift'])} (target 27)\n")
    out.write(f"records {len(records)} (target 577), ticks {len(ticks)} (256), "
              f"most on a tick {max(ticks.values())} (9)\n")


def main():
    piece = compose()
    records = piece.records()
    if "--report" in sys.argv:
        report(records, sys.stdout)
    else:
        write(records, piece.headings, sys.stdout)


if __name__ == "__main__":
    main()
