/*
 * Reads and writes moments of a performance and describes the strings at one. ParseMoment accepts
 * a tick with an optional sample offset, minutes:seconds, or plain seconds, and gives a sample
 * number no later than the longest score's end. MomentInWords and ExcerptRange phrase moments and
 * check an excerpt's bounds. DescribeMoment replays the song's applied records up to a sample to
 * report each string's fret, touch, sounding note, bend and last pluck.
 */
#include "notation/moment.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "notation/score_file.h"
#include "perform/bend.h"
#include "perform/due_records.h"
#include "score/pitch.h"
#include "score/song.h"
#include "score/text_score.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// The longest score lasts 32767 ticks and the tail.
constexpr int32_t kLastSample = 32767 * kSamplesPerTick + kTailSamples;

// A plain decimal number, as from_chars reads one (no sign in front, no
// spaces, no hexadecimal, no "inf"). strtod does the reading, since not
// every standard library this builds with has from_chars for doubles; the
// program never changes the C locale, so the point is always '.'.
std::optional<double> Number(std::string_view text) {
  // "1.5" and "2e1" are read; "+1", " 1", "0x1" and "inf" are not, and strtod must use up every
  // character.
  if (text.empty() || text[0] == '+' ||
      text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) {
    return {};
  }
  const std::string digits(text);
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  if (end != digits.c_str() + digits.size() || !std::isfinite(v)) return {};
  return v;
}

}  // namespace

std::optional<int32_t> ParseMoment(std::string_view text) {
  // No sign is allowed in front, in any of the three forms.
  if (text.empty() || text[0] == '-' || text[0] == '+') return {};
  double samples = 0;
  if (text[0] == 't') {
    // A tick, and the samples past it as a text score writes them: t12+1500.
    const size_t plus = text.find('+');
    // Without a '+', everything after 't' is the tick and the offset is "0".
    const std::string_view tickText = text.substr(1, plus == text.npos ? text.npos : plus - 1);
    const std::string_view offsetText = plus == text.npos ? "0" : text.substr(plus + 1);
    int32_t tick = 0, offset = 0;
    const auto [end, ec] =
        std::from_chars(tickText.data(), tickText.data() + tickText.size(), tick);
    // The tick must be all digits and fit int32_t; "t" alone fails.
    if (tickText.empty() || ec != std::errc() || end != tickText.data() + tickText.size()) {
      return {};
    }
    // The offset is whole, 0 to 2999: no sign, no more.
    const auto [offsetEnd, offsetEc] =
        std::from_chars(offsetText.data(), offsetText.data() + offsetText.size(), offset);
    if (offsetText.empty() || offsetText[0] == '-' || offsetEc != std::errc() ||
        offsetEnd != offsetText.data() + offsetText.size() || offset >= kSamplesPerTick) {
      return {};
    }
    // Computed in double so a large tick cannot overflow int32_t before the range check below.
    samples = static_cast<double>(tick) * kSamplesPerTick + offset;
  } else if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    const auto minutes = Number(text.substr(0, colon));
    const auto seconds = Number(text.substr(colon + 1));
    // Minutes must be whole, and seconds must be under 60 and written with digits and a point
    // only. "1:30.5" is 90.5 seconds; "1:60" and "1:1e1" fail.
    if (!minutes || !seconds || *minutes != std::floor(*minutes) || *seconds >= 60 ||
        text.substr(colon + 1).find_first_not_of("0123456789.") != std::string_view::npos) {
      return {};
    }
    samples = (*minutes * 60 + *seconds) * kSampleRate;
  } else {
    const auto seconds = Number(text);
    if (!seconds) return {};
    samples = *seconds * kSampleRate;
  }
  // Negative values and values past kLastSample fail; the rest are rounded to the nearest sample.
  if (samples < 0 || samples > kLastSample) return {};
  return static_cast<int32_t>(std::nearbyint(samples));
}

std::string MomentInWords(int32_t sample) {
  char buf[80];
  // A sample on a tick boundary is named by its tick; any other by seconds, with SampleTimeText
  // giving the tick.
  if (sample % kSamplesPerTick == 0) {
    std::snprintf(buf, sizeof buf, "tick %d (%.2f s, sample %d)", sample / kSamplesPerTick,
                  static_cast<double>(sample) / kSampleRate, sample);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f s (sample %d, tick %s)",
                  static_cast<double>(sample) / kSampleRate, sample,
                  SampleTimeText(sample).c_str());
  }
  return buf;
}

std::optional<SampleRange> ExcerptRange(int32_t length, std::optional<int32_t> from,
                                        std::optional<int32_t> to, std::string& why) {
  // `to` is clamped to the length but `from` is not, so a too-late `from` fails below while a
  // too-late `to` just ends the excerpt at the end.
  const SampleRange range{from.value_or(0), std::min(to.value_or(length), length)};
  auto at = [](int32_t sample) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f s (sample %d)", static_cast<double>(sample) / kSampleRate,
                  sample);
    return std::string(buf);
  };
  if (range.first >= length) {
    why = "--from " + at(range.first) + " lies past the end of the performance, " + at(length);
    return std::nullopt;
  }
  // A `to` equal to `from` would make an empty excerpt, so it fails too.
  if (range.end <= range.first) {
    why = "--to " + at(range.end) + " is not after --from " + at(range.first) +
          "; the excerpt would be empty";
    return std::nullopt;
  }
  return range;
}

std::string DescribeMoment(const ScoreInput& score, int32_t sample) {
  const Song song = SongOf(score);
  const bool fixedBend = PlaysFixedBend(song);
  struct State {
    int32_t fret = 0, touch = 0;
    int32_t cents = 0;            // the bend it holds: a fret record keeps it
    std::optional<size_t> pluck;  // the last one applied
    bool ringing = false;         // plucked and not muted since
  };
  // Indexed by string number from 1; entry 0 is unused.
  std::array<State, kStringCount + 1> st{};
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
    const SongEvent& e = song.Events[i];
    const int32_t s = StringOf(e.Cmd);
    // Records past the moment, and records on no string, are skipped.
    if (n > sample || s < 1 || s > kStringCount) return;
    State& x = st[s];
    // A bend record only updates the held cents and is not also treated as a fret, touch or pluck.
    if (IsBendRecord(song, i)) {
      x.cents = song.Fine[i].Cents;
      return;
    }
    switch (KindOf(e.Cmd)) {
      case CmdKind::Fret:
        x.fret = e.Param;
        // A dead-note fret stops the string ringing at once, and a pluck on a dead-note fret
        // leaves it silent.
        if (IsDeadNote(x.fret)) x.ringing = false;
        break;
      case CmdKind::Harmonic:
        x.touch = e.Param;
        break;
      case CmdKind::Pluck:
        x.pluck = static_cast<size_t>(i);
        x.ringing = !IsDeadNote(x.fret);
        break;
      case CmdKind::None:
        break;
    }
  });
  std::string out = "at " + MomentInWords(sample);
  if (sample >= song.SongLength) out += ", after the end of the score";
  out += "\n";
  for (int32_t s = 1; s <= kStringCount; ++s) {
    const State& x = st[s];
    char head[64];
    std::snprintf(head, sizeof head, "string %d  %-8s", s,
                  IsDeadNote(x.fret) ? "muted" : ("fret " + std::to_string(x.fret)).c_str());
    std::string line = head;
    line +=
        IsTouchOnString(x.touch) ? "touch " + std::to_string(x.touch) + "/12  " : "            ";
    const std::optional<int32_t> note = SoundingNote(s, x.fret, x.touch);
    std::string sound = !note ? "-" : NoteName(*note);
    if (note && IsHarmonicTouch(x.touch)) sound += " harmonic";
    if (note && x.cents != 0) sound += " bent " + SignedCents(x.cents) + " cents";
    // The fixed bend shows only on kBendString, while it rings between kBendStart and kBendEnd, in
    // a song that plays that bend.
    if (note && x.ringing && fixedBend && s == kBendString && sample >= kBendStart &&
        sample < kBendEnd) {
      sound += " (bent)";
    }
    line += sound;
    // Pads the line to 44 characters, or adds two spaces when it is already longer, so the pluck
    // column lines up.
    line.resize(std::max<size_t>(line.size() + 2, 44), ' ');
    if (!x.pluck) {
      line += "not plucked yet";
    } else {
      line += (x.ringing ? "ringing from the pluck at tick " : "last plucked at tick ") +
              SampleTimeText(RecordSample(song, *x.pluck)) + " (" + RecordName(score, *x.pluck) +
              ")";
      // A string that is not ringing and sits on a dead-note fret is marked damped.
      if (!x.ringing && IsDeadNote(x.fret)) line += ", damped";
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace zelvanor
