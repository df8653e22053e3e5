#include "notation/midi_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <tuple>

#include "notation/fingering.h"
#include "notation/midi_controls.h"
#include "notation/strum.h"
#include "notation/wheel_bends.h"
#include "score/pitch.h"
#include "score/text_score.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

constexpr int32_t kLastTick = 32767;  // a score's ticks are signed 16-bit
// The end of a note that rings until the score ends: it has no damping
// record. Times are samples.
constexpr int32_t kScoreEnd = (kLastTick + 1) * kSamplesPerTick;

// One record with its place among the sample's records and its comment.
struct Line {
  int32_t sample;
  RecordPhase phase;
  SongEvent record;
  RecordFine fine;
  std::string comment;
};

// "12+1500", as SampleTimeText writes it, also for a sample past what 32
// bits hold (a file many hours long).
std::string SampleText(int64_t sample) {
  if (sample <= INT32_MAX) return SampleTimeText(static_cast<int32_t>(sample));
  char text[48];
  const auto tick = static_cast<long long>(sample / kSamplesPerTick);
  const auto offset = static_cast<int>(sample % kSamplesPerTick);
  if (offset == 0) {
    std::snprintf(text, sizeof text, "%lld", tick);
  } else {
    std::snprintf(text, sizeof text, "%lld+%d", tick, offset);
  }
  return text;
}

// Each channel's pitch wheel in samples, the last of the moves that fall
// on one sample, none past `last`.
std::array<std::vector<WheelStep>, 17> PlacedWheels(const std::array<ChannelControls, 17>& controls,
                                                    int64_t last,
                                                    const std::function<int64_t(int64_t)>& place) {
  std::array<std::vector<WheelStep>, 17> out;
  for (size_t c = 1; c < controls.size(); ++c) {
    for (const WheelBend& b : controls[c].bends) {
      const int64_t at = place(b.tick);
      if (at > last) break;
      const auto sample = static_cast<int32_t>(at);
      if (!out[c].empty() && out[c].back().sample == sample) {
        out[c].back().cents = b.cents;
      } else {
        out[c].push_back({sample, b.cents});
      }
    }
  }
  return out;
}

// The warning for a bend the string could not take.
std::string HeldBendInWords(const NoteBends& b, const Placement& p, int32_t note) {
  const std::string past = b.held == kMaxBendCents || b.held == -kMaxBendCents
                               ? "past the two octaves a bend reaches"
                               : "past what string " + std::to_string(p.string) +
                                     " holds stably at fret " + std::to_string(p.fret);
  return NoteName(note) + " bent " + SignedCents(b.asked) + " cents, " + past + "; held at " +
         SignedCents(b.held) + " cents";
}

}  // namespace

Song SongOf(const ImportedScore& score) {
  Song song;
  LoadSong(song, score.records, score.fine);
  return song;
}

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
  // Where a MIDI tick falls, in samples: the nearest sample, or on the grid
  // the nearest tick as seconds in double always placed it.
  const double ticksPerSecond = kSampleRate / static_cast<double>(kSamplesPerTick);
  const std::function<int64_t(int64_t)> place = [&](int64_t t) -> int64_t {
    if (!options.grid) return clock.Sample(t, options.stretch);
    const double tick = std::nearbyint(clock.Seconds(t) * options.stretch * ticksPerSecond);
    return static_cast<int64_t>(std::min(tick, 1e12)) * kSamplesPerTick;
  };
  // The last sample a record may fall on.
  const int32_t last = options.grid ? kLastTick * kSamplesPerTick : kScoreEnd - 1;
  for (const MidiWarning& w : midi.warnings)
    out.warnings.push_back(clock.BarBeat(w.tick) + ": " + w.what);
  const std::array<ChannelControls, 17> controls = ReadChannelControls(midi.controls);

  std::vector<TimedNote> notes;
  notes.reserve(midi.notes.size());
  int32_t lastOff = 0;
  for (const MidiNote& m : midi.notes) {
    const int64_t on = place(m.on), off = place(m.off);
    if (on > last) {
      char what[200];
      std::snprintf(what, sizeof what,
                    "the note at %s falls at score tick %s, past the score's last tick %d "
                    "(about 37 minutes)%s",
                    clock.BarBeat(m.on).c_str(), SampleText(on).c_str(), kLastTick,
                    options.stretch > 1 ? "; a smaller --stretch may fit it" : "");
      out.error = MidiError{m.offset, what};
      return out;
    }
    TimedNote n;
    n.on = static_cast<int32_t>(on);
    // A note without length still sounds, as long as a tick. No record can
    // stand past the last tick: a note that sounds beyond it is damped
    // there, and one struck on it rings until the score ends.
    int64_t until = off;
    if (off <= on) {
      until = on + kShortestNote;
      if (!options.grid) {
        out.warnings.push_back(clock.BarBeat(m.on) + ": " + NoteName(m.key - kMidiKeyOfNote0) +
                               " has no length (its note-on and note-off fall on one sample); "
                               "played 68 ms long");
      }
    }
    if (until > kScoreEnd) {
      out.warnings.push_back(clock.BarBeat(m.on) + ": " + NoteName(m.key - kMidiKeyOfNote0) +
                             " sounds past the score's last tick " + std::to_string(kLastTick) +
                             "; cut there");
    }
    const auto endAt = [&](int64_t t) {
      return t <= last ? static_cast<int32_t>(t) : n.on < last ? last : kScoreEnd;
    };
    n.off = endAt(until);
    // Held by the pedal: until it lifts (or the music ends, if it never does).
    if (const auto lift = PedalLift(controls[static_cast<size_t>(m.channel)], m.off)) {
      n.sustain = *lift == std::numeric_limits<int64_t>::max() ? INT32_MAX : endAt(place(*lift));
    }
    n.note = m.key - kMidiKeyOfNote0;
    n.amplitude = ScaleAmplitude(AmplitudeOfVelocity(m.velocity), options.strength);
    n.source = m.on;
    n.channel = m.channel;
    lastOff = std::max(lastOff, n.off);
    notes.push_back(n);
  }
  for (TimedNote& n : notes) {
    if (n.sustain == INT32_MAX) n.sustain = lastOff;
    if (n.sustain <= n.off) n.sustain = 0;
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
  Fingering fingering =
      ChooseFingering(std::move(notes), options.letRing, options.grid ? 0 : kStruckTogether);
  for (const FingeringWarning& w : fingering.warnings) {
    out.warnings.push_back(clock.BarBeat(w.source) + ": " + w.what);
  }
  if (options.strumMs > 0 && !options.grid) {
    Strum(fingering.notes,
          static_cast<int32_t>(std::nearbyint(options.strumMs * kSampleRate / 1000)), clock);
  }

  // The records, string by string: what each pluck needs held, touched or
  // bent, the pluck, the pitch wheel while it sounds, and the damping at
  // its end.
  const std::array<std::vector<WheelStep>, 17> wheels = PlacedWheels(controls, last, place);
  std::vector<Line> lines;
  std::array<int32_t, kStringCount + 1> fret{}, touch{};
  std::array<std::vector<const FingeredNote*>, kStringCount + 1> byString;
  for (const FingeredNote& f : fingering.notes) byString[f.at.string].push_back(&f);
  for (int32_t s = 1; s <= kStringCount; ++s) {
    const std::vector<const FingeredNote*>& list = byString[s];
    StringWheel wheel(s, options.grid ? kSamplesPerTick : kWheelWindow, last);
    for (size_t i = 0; i < list.size(); ++i) {
      const TimedNote& n = list[i]->note;
      const Placement& p = list[i]->at;
      const std::string where = clock.BarBeat(n.source);
      const int32_t next = i + 1 < list.size() ? list[i + 1]->note.on : INT32_MAX;
      const NoteBends bends =
          wheel.Note(wheels[static_cast<size_t>(n.channel)], n.on, n.off, next, p.fret, fret[s]);
      if (bends.clamped) out.warnings.push_back(where + ": " + HeldBendInWords(bends, p, n.note));
      for (const BendRecord& b : bends.records) {
        lines.push_back({static_cast<int32_t>(b.sample),
                         b.beforeFret ? kBendsBeforeFrets : kBends,
                         {0, BendCmd(s), 0},
                         {0, true, static_cast<int16_t>(b.cents)},
                         ""});
      }
      if (p.touch != touch[s]) {
        lines.push_back({n.on, kFrets, {0, HarmonicCmd(s), static_cast<uint8_t>(p.touch)}, {}, ""});
        touch[s] = p.touch;
      }
      if (p.fret != fret[s]) {
        lines.push_back({n.on, kFrets, {0, FretCmd(s), static_cast<uint8_t>(p.fret)}, {}, ""});
        fret[s] = p.fret;
      }
      lines.push_back({n.on,
                       kPlucks,
                       {0, PluckCmd(s), PluckParam(options.pluckPoint, n.amplitude)},
                       {},
                       where + " " + NoteName(n.note) + (p.touch ? " harmonic" : "")});
      // Left ringing, a note's off is where its string is plucked again,
      // let go, or where the last note ends (notation/fingering.h).
      const bool replucked = next == n.off;
      if (n.off != kScoreEnd && !replucked) {
        std::string why = options.letRing ? "the hand damps the string"
                          : n.sustain && n.off == n.sustain
                              ? NoteName(n.note) + " ends as the pedal lifts"
                              : NoteName(n.note) + " ends";
        lines.push_back(
            {n.off, kMutes, {0, FretCmd(s), static_cast<uint8_t>(kMuteFret)}, {}, std::move(why)});
        fret[s] = kMuteFret;
      }
    }
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return std::tie(a.sample, a.phase) < std::tie(b.sample, b.phase);
  });

  const bool fine = std::any_of(lines.begin(), lines.end(), [](const Line& l) {
    return l.sample % kSamplesPerTick != 0 || l.fine.Bend;
  });
  out.text =
      "# Imported from a MIDI file: " + std::to_string(fingering.notes.size()) + " notes, " +
      std::to_string(lines.size()) + " records.\n" +
      (fine ? "# Each line: time (a tick, or tick+samples past it), kind, string (1 is high\n"
              "# E), parameters; the comments give the source's bar:beat and the note.\n"
            : "# Each line: tick, kind, string (1 is high E), parameters; the comments "
              "give\n# the source's bar:beat and the note.\n");
  int line = 3;
  for (Line& l : lines) {
    l.record.Time = static_cast<int16_t>(l.sample / kSamplesPerTick);
    l.fine.Offset = static_cast<uint16_t>(l.sample % kSamplesPerTick);
    out.records.push_back(l.record);
    if (fine) out.fine.push_back(l.fine);
    out.lines.push_back(++line);
    std::string text = FormatRecord(l.record, l.fine);
    if (!l.comment.empty()) {
      text.resize(std::max<size_t>(text.size() + 2, 40), ' ');
      text += "# " + l.comment;
    }
    out.text += text + "\n";
  }
  return out;
}

}  // namespace zelvanor
