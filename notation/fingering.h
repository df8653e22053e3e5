// A guitarist's fingering of timed notes: which string and fret (or which
// natural harmonic) plays each note, chosen for the whole piece at once.
//
// The choice is a shortest path over the piece's chords (notes struck
// together): each chord's ways of being played are the nodes, and the cost
// of a path adds up what a player feels: frets high up the neck, a stretched
// hand, the hand moving between chords, a harmonic, and a string taken from
// (or a finger lifted off) a note that still rings. One note per string at a
// time, and a chord's fretted notes with those still ringing within the
// hand's span and under its four fingers, are never broken. The ways of a
// chord and the cost of each step are notation/chord_step.h's, which the
// live hand takes too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvanor {

// The highest fret the hand reaches on any string; each string may stop
// lower where the string model would no longer stay stable (MaxFret).
constexpr int32_t kHandReach = 19;
// Fretted notes of one chord lie within this many frets of each other.
constexpr int32_t kHandSpan = 4;
// The fretting hand's fingers; one may barre several strings at one fret.
constexpr int32_t kFingers = 4;

// The highest fret to finger on string s: the hand's reach, or lower where
// the string model stops being stable.
int32_t MaxFret(int32_t s);

// Times are in any one unit: the import counts samples.
struct TimedNote {
  int32_t on = 0;         // the pluck
  int32_t off = 0;        // where it stops sounding, > on
  int32_t note = 0;       // note number (12 is E2), as SoundingNote gives it
  int32_t amplitude = 1;  // 1 to 15
  int64_t source = 0;     // where it stands in its source, for the warnings
  // Past `off`, where a pedal lets it ring until, unless its string is
  // needed or the hand lets it go first; 0 for none.
  int32_t sustain = 0;
  int32_t channel = 0;  // its source's channel, carried for what follows the fingering
};

struct Placement {
  int32_t string = 0;  // 1 (high E) to 6
  int32_t fret = 0;
  int32_t touch = 0;  // a natural harmonic's touch in twelfths; 0 for a fretted note
};

struct FingeredNote {
  TimedNote note;  // its note after any octave move, its off after a cut
  Placement at;
  size_t chord = 0;  // the chord it is struck in, counted from 0
};

struct FingeringWarning {
  int64_t source = 0;  // the source position of the note it concerns
  std::string what;
};

struct Fingering {
  std::vector<FingeredNote> notes;  // in order of their ticks
  std::vector<FingeringWarning> warnings;
};

// Fingers every note; notes that cannot be played (more than six at once,
// or a chord one hand cannot hold) are left out with a warning, as is every
// octave move and every note cut short because its string was needed.
//
// A fretted note holds its finger down for as long as it rings, so each
// chord is fingered around the notes still ringing from before, within the
// hand's span and fingers with them; where the hand cannot, it lets go of
// some (their off becomes the chord's tick: the string is damped there),
// with a warning. With `letRing` every note rings on past its off until its
// string is plucked again, let go, or the last note ends; each note's off
// says where. A note's sustain does the same up to the sustain. Notes let go
// only after their own off are warned once for all.
//
// A chord is the notes struck at one time, and with `together` > 0 also
// each note struck at most `together` after the chord's last while all its
// notes still sound (up to six notes): a strum the source spreads in time
// stays one chord, while a run whose notes end before the next begins, or
// a seventh note, does not join it.
Fingering ChooseFingering(std::vector<TimedNote> notes, bool letRing = false, int32_t together = 0);

// A note moved by whole octaves until the strings can play it: up from
// below the low E string, down from above every string's frets (and, with
// `harmonics`, above every natural harmonic that would sound it). `what`
// says so in words ("C2 lies below the low E string; played C3"), and is
// empty for a note that did not move.
struct OctaveFold {
  int32_t note = 0;
  std::string what;
};
OctaveFold FoldIntoReach(int32_t note, bool harmonics);

// The fret under the first finger when the hand, its first finger at
// `hand` (0 before anything is fretted, when it starts as low as it can),
// moves as little as it must to hold fretted notes from `low` to `high`,
// which lie within kHandSpan.
int32_t HandFor(int32_t hand, int32_t low, int32_t high);

// The harmonic touch that sounds `note` on the open string s, or 0 if none does.
int32_t HarmonicTouchFor(int32_t s, int32_t note);

}  // namespace zelvanor
