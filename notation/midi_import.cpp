#include "notation/midi_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "notation/fingering.h"
#include "score/pitch.h"
#include "score/text_score.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

constexpr int32_t kLastTick = 32767;  // a score's ticks are signed 16-bit
// The end of a note that rings until the score ends: it has no damping record.
constexpr int32_t kScoreEnd = kLastTick + 1;

// One record with its place among the tick's records and its comment.
struct Line {
  int32_t tick;
  int32_t phase;  // 0 mutes, 1 frets and touches, 2 plucks
  SongEvent record;
  std::string comment;
};

}  // namespace

int32_t AmplitudeOfVelocity(int32_t velocity) {
  // A square law, as synthesisers commonly map velocity to loudness: the
  // velocities music mostly uses (64 to 100) pluck at 4 to 9, as the
  // built-in piece does, and only the hardest notes reach 15.
  const double v = velocity / 127.0;
  const int32_t a = static_cast<int32_t>(std::nearbyint(15.0 * v * v));
  return std::clamp(a, 1, 15);
}

int32_t VelocityOfAmplitude(int32_t amplitude) {
  const int32_t v = static_cast<int32_t>(std::nearbyint(127.0 * std::sqrt(amplitude / 15.0)));
  return std::clamp(v, 1, 127);
}

ImportedScore ImportMidi(std::span<const uint8_t> content, const ImportOptions& options) {
  ImportedScore out;
  const MidiFile all = ReadMidiFile(content, EveryChannel());
  if (all.error) {
    out.error = all.error;
    return out;
  }
  std::string why;
  const std::optional<PartsTaken> taken = TakeParts(options.parts, all, why);
  if (!taken) {
    out.error = MidiError{0, why, false, true};
    return out;
  }
  out.parts = taken->line;
  MidiFile midi = ReadMidiFile(content, taken->choice);
  if (midi.error) {
    out.error = midi.error;
    return out;
  }
  // The choice by tracks and channels may hold more than the parts taken
  // (track 2's channel 3 when track 2 plays channel 1 and track 5 channel 3).
  std::erase_if(midi.notes, [&](const MidiNote& n) {
    return std::none_of(taken->parts.begin(), taken->parts.end(), [&](const MidiPart& p) {
      return p.track == n.track && p.channel == n.channel;
    });
  });
  const MidiClock clock(midi);
  const double ticksPerSecond = kSampleRate / static_cast<double>(kSamplesPerTick);
  const auto tickOf = [&](int64_t t) {
    return std::nearbyint(clock.Seconds(t) * options.stretch * ticksPerSecond);
  };
  for (const MidiWarning& w : midi.warnings)
    out.warnings.push_back(clock.BarBeat(w.tick) + ": " + w.what);

  std::vector<TimedNote> notes;
  notes.reserve(midi.notes.size());
  for (const MidiNote& m : midi.notes) {
    const double on = tickOf(m.on), off = tickOf(m.off);
    if (on > kLastTick) {
      char what[160];
      std::snprintf(what, sizeof what,
                    "the note at %s falls at score tick %.0f, past the score's last tick %d "
                    "(about 37 minutes)%s",
                    clock.BarBeat(m.on).c_str(), on, kLastTick,
                    options.stretch > 1 ? "; a smaller --stretch may fit it" : "");
      out.error = MidiError{m.offset, what};
      return out;
    }
    TimedNote n;
    n.on = static_cast<int32_t>(on);
    // A note shorter than a tick still sounds for one. No record can stand
    // past the last tick: a note that sounds beyond it is damped there, and
    // one struck on it rings until the score ends.
    const double until = std::max(off, on + 1);
    if (until > kScoreEnd) {
      out.warnings.push_back(clock.BarBeat(m.on) + ": " + NoteName(m.key - kMidiKeyOfNote0) +
                             " sounds past the score's last tick " + std::to_string(kLastTick) +
                             "; cut there");
    }
    n.off = until <= kLastTick ? static_cast<int32_t>(until)
            : n.on < kLastTick ? kLastTick
                               : kScoreEnd;
    n.note = m.key - kMidiKeyOfNote0;
    n.amplitude = ScaleAmplitude(AmplitudeOfVelocity(m.velocity), options.strength);
    n.source = m.on;
    notes.push_back(n);
  }

  if (notes.empty()) {
    std::string what = "no notes to play";
    for (const MidiWarning& w : midi.warnings) {
      if (w.what.starts_with("channel 10")) what += " once the percussion is left out";
    }
    if (!options.parts.Empty()) what = "no notes on the channels and tracks chosen";
    out.error = MidiError{0, what, true};
    return out;
  }
  const Fingering fingering = ChooseFingering(std::move(notes), options.letRing);
  for (const FingeringWarning& w : fingering.warnings) {
    out.warnings.push_back(clock.BarBeat(w.source) + ": " + w.what);
  }

  // The records, string by string: what each pluck needs held or touched,
  // the pluck, and the damping at its end.
  std::vector<Line> lines;
  std::array<int32_t, kStringCount + 1> fret{}, touch{};
  std::array<std::vector<const FingeredNote*>, kStringCount + 1> byString;
  for (const FingeredNote& f : fingering.notes) byString[f.at.string].push_back(&f);
  for (int32_t s = 1; s <= kStringCount; ++s) {
    const std::vector<const FingeredNote*>& list = byString[s];
    for (size_t i = 0; i < list.size(); ++i) {
      const TimedNote& n = list[i]->note;
      const Placement& p = list[i]->at;
      const std::string where = clock.BarBeat(n.source);
      if (p.touch != touch[s]) {
        lines.push_back({n.on, 1, {0, HarmonicCmd(s), static_cast<uint8_t>(p.touch)}, ""});
        touch[s] = p.touch;
      }
      if (p.fret != fret[s]) {
        lines.push_back({n.on, 1, {0, FretCmd(s), static_cast<uint8_t>(p.fret)}, ""});
        fret[s] = p.fret;
      }
      lines.push_back({n.on,
                       2,
                       {0, PluckCmd(s), PluckParam(options.pluckPoint, n.amplitude)},
                       where + " " + NoteName(n.note) + (p.touch ? " harmonic" : "")});
      // Left ringing, a note's off is where its string is plucked again,
      // let go, or where the last note ends (notation/fingering.h).
      const bool replucked = i + 1 < list.size() && list[i + 1]->note.on == n.off;
      if (n.off != kScoreEnd && !replucked) {
        lines.push_back(
            {n.off,
             0,
             {0, FretCmd(s), static_cast<uint8_t>(kMuteFret)},
             options.letRing ? "the hand damps the string" : NoteName(n.note) + " ends"});
        fret[s] = kMuteFret;
      }
    }
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return std::tie(a.tick, a.phase) < std::tie(b.tick, b.phase);
  });

  out.text =
      "# Imported from a MIDI file: " + std::to_string(fingering.notes.size()) + " notes, " +
      std::to_string(lines.size()) +
      " records.\n# Each line: tick, kind, string (1 is high E), parameters; the comments give\n"
      "# the source's bar:beat and the note.\n";
  int line = 3;
  for (Line& l : lines) {
    l.record.Time = static_cast<int16_t>(l.tick);
    out.records.push_back(l.record);
    out.lines.push_back(++line);
    std::string line = FormatRecord(l.record);
    if (!l.comment.empty()) {
      line.resize(std::max<size_t>(line.size() + 2, 40), ' ');
      line += "# " + l.comment;
    }
    out.text += line + "\n";
  }
  return out;
}

}  // namespace zelvanor
