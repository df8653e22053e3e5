#include "live/live_hand.h"

#include <algorithm>

#include "notation/midi_import.h"
#include "score/pitch.h"
#include "score/song.h"

namespace zelvanor {
namespace {

// The latest sample the hand takes: times past it, plus a window or a
// shortest note, still fit in 64 bits.
constexpr int64_t kLatest = int64_t{1} << 62;
// Strikes of one key counted, the rest taken as these: more note-offs
// than any player sends would be needed to end it.
constexpr int32_t kMostStrikes = 1 << 20;
constexpr size_t kStrings = kStringCount;

// A time of the hand's state as the chord step counts it, from `base` (the
// chord's first sample): far before and far after are all one.
int32_t Relative(int64_t t, int64_t base) {
  constexpr int64_t kFar = int64_t{1} << 30;
  if (t == std::numeric_limits<int64_t>::max()) return std::numeric_limits<int32_t>::max();
  if (t == std::numeric_limits<int64_t>::min()) return static_cast<int32_t>(-kFar);
  return static_cast<int32_t>(std::clamp(t - base, -kFar, kFar));
}

LiveRecord RecordOf(uint8_t cmd, int32_t param) {
  LiveRecord r;
  r.record = {0, cmd, static_cast<uint8_t>(param)};
  return r;
}

LiveRecord BendOf(int32_t s, const BendRecord& b) {
  LiveRecord r;
  r.record = {0, BendCmd(s), 0};
  r.fine.Bend = true;
  r.fine.Cents = static_cast<int16_t>(b.cents);
  return r;
}

}  // namespace

LiveHand::LiveHand(LiveSettings settings) : settings_(settings) {
  // The neck's stable frets are worked out once, on first use: here, off
  // the audio thread.
  (void)MaxFret(1);
  Reset();
}

void LiveHand::Reset() {
  for (int32_t s = 0; s <= kStringCount; ++s) {
    strings_[static_cast<size_t>(s)] = String{};
    strings_[static_cast<size_t>(s)].wheel = StringWheel(s, kWheelWindow);
  }
  for (auto& channel : keys_) channel.fill(Key{});
  epoch_ = 1;
  channels_.fill(Channel{});
  hand_ = 0;
  serial_ = 0;
  chord_ = Chord{};
  struckCount_ = 0;
  pendingCount_ = 0;
}

int64_t LiveHand::NextDue() const {
  int64_t due = kForever;
  for (int32_t s = 1; s <= kStringCount; ++s) {
    const String& st = strings_[static_cast<size_t>(s)];
    due = std::min(due, st.wheel.Due());
    if (st.sounding && !st.ended && st.voice.holders == 0) due = std::min(due, st.voice.ends);
  }
  return due;
}

void LiveHand::At(int64_t sample, std::span<const LiveEvent> events, LiveRecordsAt& out) {
  const int64_t t = std::clamp<int64_t>(sample, 0, kLatest);
  pendingCount_ = 0;
  struckCount_ = 0;
  for (String& st : strings_) st.plucked = st.mute = false;
  // Notes that sound as long as the shortest note, and end now.
  for (int32_t s = 1; s <= kStringCount; ++s) {
    const String& st = strings_[static_cast<size_t>(s)];
    if (st.sounding && !st.ended && st.voice.holders == 0 && st.voice.ends <= t) EndOwn(s, t);
  }
  // Everything that ends here ends before anything is struck: the note-ons
  // are gathered and fingered together once every event is read.
  bool controls = false;
  for (const LiveEvent& e : events) {
    if (e.channel < 1 || e.channel > 16) continue;
    Channel& c = channels_[e.channel];
    switch (e.kind) {
      case LiveKind::NoteOn:
        if (e.key > 127) break;
        if (e.velocity == 0) {
          NoteOff(e.channel, e.key, t);
        } else {
          NoteOn(e, t);
        }
        break;
      case LiveKind::NoteOff:
        if (e.key <= 127) NoteOff(e.channel, e.key, t);
        break;
      case LiveKind::Wheel:
        c.wheel.Take(kPitchWheel,
                     std::clamp(e.value, -kWheelCentre, kWheelCentre - 1) + kWheelCentre);
        controls = true;
        break;
      case LiveKind::Pedal:
        Pedal(e.channel, e.value >= 64, t);
        break;
      case LiveKind::AllNotesOff:
        AllNotesOff(t);
        break;
      case LiveKind::Control:
        if (e.key > 127) break;
        c.wheel.Take(e.key, std::clamp(e.value, 0, 127));
        controls = true;
        break;
    }
  }
  // The wheel where it came to rest on this sample: the bend every note
  // struck here starts with, and a move of the strings already sounding.
  for (Channel& c : channels_) {
    const int32_t cents = controls ? c.wheel.Cents() : c.cents;
    c.moved = cents != c.cents;
    c.cents = cents;
  }
  Finger(t);
  FollowWheels(t);
  for (int32_t s = 1; s <= kStringCount; ++s) {
    String& st = strings_[static_cast<size_t>(s)];
    if (!st.mute) continue;
    Emit(kMutes, s, RecordOf(FretCmd(s), kMuteFret));
    st.fret = kMuteFret;
    st.mute = false;
  }
  // In the order the import stores a sample's records: by phase, by
  // string, then as written (pending_ is in the order written).
  for (size_t i = 1; i < pendingCount_; ++i) {
    const Pending p = pending_[i];
    size_t j = i;
    for (; j > 0 &&
           std::tie(pending_[j - 1].phase, pending_[j - 1].string) > std::tie(p.phase, p.string);
         --j)
      pending_[j] = pending_[j - 1];
    pending_[j] = p;
  }
  out.count = pendingCount_;
  for (size_t i = 0; i < pendingCount_; ++i) out.records[i] = pending_[i].record;
}

void LiveHand::Emit(int32_t phase, int32_t s, LiveRecord r) {
  // A sample takes at most 9 records a string (a damping, and two plucks
  // each with a bend, a touch and a fret: a joining chord's and a new
  // one's): 54 in all.
  if (pendingCount_ == pending_.size()) return;
  pending_[pendingCount_] = {phase, s, static_cast<int32_t>(pendingCount_), r};
  ++pendingCount_;
}

LiveHand::Key& LiveHand::KeyAt(int32_t channel, int32_t key) {
  Key& k = keys_[static_cast<size_t>(channel - 1)][static_cast<size_t>(key)];
  if (k.epoch != epoch_) k = {0, 0, epoch_};
  return k;
}

uint32_t LiveHand::NextSerial() {
  if (++serial_ == 0) ++serial_;
  return serial_;
}

void LiveHand::NoteOn(const LiveEvent& e, int64_t t) {
  Key& k = KeyAt(e.channel, e.key);
  const int32_t amplitude = AmplitudeOfVelocity(e.velocity);
  if (k.strikes > 0) {
    // Struck again while it sounds. Struck twice on one sample, the first
    // strike has no length: one note, as long as the shortest and as loud
    // as the louder. Else the note it sounds ends here, as at a note-off,
    // and the key's note-offs still to come count on (notation/midi_file.h).
    for (size_t i = 0; i < struckCount_; ++i) {
      Voice& v = struck_[i];
      if (!v.Is(k.serial)) continue;
      v.minEnd = std::max(v.minEnd, t + kShortestNote);
      v.amplitude = std::max(v.amplitude, amplitude);
      k.strikes = std::min(k.strikes + 1, kMostStrikes);
      return;
    }
    Release(k.serial, e.channel, t);
  }
  k.strikes = std::min(k.strikes + 1, kMostStrikes);
  Voice v;
  v.note = FoldedNote(e.key - kMidiKeyOfNote0, true);
  v.amplitude = amplitude;
  v.channel = e.channel;
  v.key = e.key;
  v.holders = 1;
  v.on = v.minEnd = t;
  // Each pitch once: another key of a pitch struck here plays with it.
  size_t at = 0;
  for (; at < struckCount_ && struck_[at].note <= v.note; ++at) {
    Voice& same = struck_[at];
    if (same.note != v.note) continue;
    ++same.holders;
    same.amplitude = std::max(same.amplitude, amplitude);
    if (e.key < same.key) {
      same.key = e.key;
      same.channel = e.channel;
    }
    k.serial = same.serial;
    return;
  }
  v.serial = NextSerial();
  k.serial = v.serial;
  for (size_t i = struckCount_; i > at; --i) struck_[i] = struck_[i - 1];
  struck_[at] = v;
  // Past what is kept, an inner voice goes, as the import leaves a chord's
  // inner voices out first: its keys then hold nothing.
  if (++struckCount_ > kMostStruck) {
    const size_t drop = struckCount_ / 2;
    for (size_t i = drop; i + 1 < struckCount_; ++i) struck_[i] = struck_[i + 1];
    --struckCount_;
  }
}

void LiveHand::NoteOff(int32_t channel, int32_t key, int64_t t) {
  Key& k = KeyAt(channel, key);
  if (k.strikes == 0 || --k.strikes > 0) return;
  Release(k.serial, channel, t);
}

bool LiveHand::KeyUp(Voice& v, int32_t channel, int64_t t) {
  // A key up on the note's own sample gives it the shortest note's length,
  // as the import does a note without length; a pedal pressed before this
  // sample and still down holds it (pressed or lifted here, it does not).
  if (t <= v.on) v.minEnd = std::max(v.minEnd, v.on + kShortestNote);
  const Channel& c = channels_[static_cast<size_t>(channel)];
  if (c.pedal && c.pressedAt < t) v.pedals |= 1u << channel;
  if (v.holders == 0 || --v.holders > 0) return false;
  v.ends = std::max(t, v.minEnd);
  return true;
}

void LiveHand::Release(uint32_t serial, int32_t channel, int64_t t) {
  for (size_t i = 0; i < struckCount_; ++i) {
    if (struck_[i].Is(serial)) {
      KeyUp(struck_[i], channel, t);
      return;
    }
  }
  for (int32_t s = 1; s <= kStringCount; ++s) {
    String& st = strings_[static_cast<size_t>(s)];
    if (!st.voice.Is(serial)) continue;
    if (!KeyUp(st.voice, channel, t) || !st.sounding || st.ended) return;
    if (st.voice.ends <= t) {
      EndOwn(s, t);
    } else {
      st.ringsUntil = st.voice.ends;
      st.heldUntil = settings_.letRing || st.voice.pedals ? kForever : st.voice.ends;
    }
    return;
  }
  for (size_t i = 0; i < chord_.leftOutCount; ++i) {
    if (chord_.leftOut[i].Is(serial)) {
      KeyUp(chord_.leftOut[i], channel, t);
      return;
    }
  }
}

void LiveHand::Pedal(int32_t channel, bool down, int64_t t) {
  Channel& c = channels_[static_cast<size_t>(channel)];
  if (c.pedal == down) return;
  c.pedal = down;
  if (down) {
    c.pressedAt = t;
    return;
  }
  // Lifted: the notes it held past their ends are damped, those still
  // waiting for theirs end there, unless another channel's pedal holds them.
  const uint32_t bit = 1u << channel;
  for (int32_t s = 1; s <= kStringCount; ++s) {
    String& st = strings_[static_cast<size_t>(s)];
    if (!st.sounding || !(st.voice.pedals & bit)) continue;
    st.voice.pedals &= ~bit;
    if (settings_.letRing || st.voice.pedals) continue;
    if (st.ended) {
      Damp(s, t);
    } else if (st.voice.holders == 0) {
      st.heldUntil = st.voice.ends;
    }
  }
  for (size_t i = 0; i < struckCount_; ++i) struck_[i].pedals &= ~bit;
}

void LiveHand::AllNotesOff(int64_t t) {
  for (int32_t s = 1; s <= kStringCount; ++s) {
    String& st = strings_[static_cast<size_t>(s)];
    st.voice.holders = 0;
    st.voice.ends = std::min(st.voice.ends, t);
    if (st.sounding) Damp(s, t);
  }
  // Every key comes up at once; the notes struck here so far are not played.
  if (++epoch_ == 0) ++epoch_;
  struckCount_ = 0;
  chord_.open = false;
}

void LiveHand::EndOwn(int32_t s, int64_t t) {
  String& st = strings_[static_cast<size_t>(s)];
  st.ended = true;
  st.ringsUntil = t;
  if (settings_.letRing || st.voice.pedals) {
    st.heldUntil = kForever;
  } else {
    Damp(s, t);
  }
}

void LiveHand::Damp(int32_t s, int64_t t) {
  String& st = strings_[static_cast<size_t>(s)];
  st.sounding = false;
  st.mute = true;
  st.heldUntil = t;
  st.ringsUntil = std::min(st.ringsUntil, t);
}

void LiveHand::Pluck(int32_t s, const Voice& v, const Placement& at, int64_t t) {
  String& st = strings_[static_cast<size_t>(s)];
  // The note it takes the string from ends here: struck again, the string
  // needs no damping first.
  st.mute = false;
  st.limit = BendLimit(s, at.fret);
  const int32_t cents = st.limit(channels_[static_cast<size_t>(v.channel)].cents);
  if (const auto b = st.wheel.Pluck(t, cents, st.fret))
    Emit(b->beforeFret ? kBendsBeforeFrets : kBends, s, BendOf(s, *b));
  if (at.touch != st.touch) {
    Emit(kFrets, s, RecordOf(HarmonicCmd(s), at.touch));
    st.touch = at.touch;
  }
  if (at.fret != st.fret) {
    Emit(kFrets, s, RecordOf(FretCmd(s), at.fret));
    st.fret = at.fret;
  }
  const int32_t point = std::clamp(settings_.pluckPoint, 1, 15);
  Emit(kPlucks, s, RecordOf(PluckCmd(s), PluckParam(point, v.amplitude)));
  st.voice = v;
  st.at = at;
  st.sounding = st.plucked = true;
  st.ended = false;
  st.ringsUntil = v.holders ? kForever : v.ends;
  st.heldUntil = v.holders || settings_.letRing || v.pedals ? kForever : v.ends;
}

void LiveHand::FollowWheels(int64_t t) {
  for (int32_t s = 1; s <= kStringCount; ++s) {
    String& st = strings_[static_cast<size_t>(s)];
    // A string plucked here took the wheel with its pluck.
    if (st.plucked) continue;
    if (st.wheel.Due() <= t) Emit(kBends, s, BendOf(s, st.wheel.Flush(t)));
    const Channel& c = channels_[static_cast<size_t>(st.voice.channel)];
    if (!st.sounding || !c.moved || st.voice.on >= t) continue;
    if (const auto b = st.wheel.Move(t, st.limit(c.cents))) Emit(kBends, s, BendOf(s, *b));
  }
}

LiveHand::Voice* LiveHand::Member(uint32_t serial) {
  if (serial == 0) return nullptr;
  for (String& st : strings_) {
    if (st.voice.Is(serial)) return &st.voice;
  }
  for (size_t i = 0; i < chord_.leftOutCount; ++i) {
    if (chord_.leftOut[i].Is(serial)) return &chord_.leftOut[i];
  }
  return nullptr;
}

bool LiveHand::Joins(int64_t t) {
  if (!chord_.open || t - chord_.last > kStruckTogether || chord_.members >= kStrings) return false;
  for (size_t i = 0; i < chord_.members; ++i) {
    const Voice* v = Member(chord_.serials[i]);
    if (!v || v->ends <= t) return false;
  }
  return true;
}

void LiveHand::Finger(int64_t t) {
  if (struckCount_ == 0) return;
  size_t next = 0;
  if (Joins(t)) {
    // Struck soon after the chord while all its notes sound: its notes,
    // up to six. Its notes already sounding stay where they are.
    std::array<Entry, kStringCount> group{};
    size_t count = 0;
    for (size_t i = 0; i < chord_.members; ++i) {
      for (int32_t s = 1; s <= kStringCount; ++s) {
        const String& st = strings_[static_cast<size_t>(s)];
        if (st.voice.Is(chord_.serials[i])) group[count++] = {st.voice, st.at, true};
      }
    }
    const size_t fixed = count;
    for (; next < struckCount_; ++next) {
      Voice& v = struck_[next];
      Voice* same = nullptr;
      for (size_t i = 0; i < chord_.members && !same; ++i) {
        Voice* m = Member(chord_.serials[i]);
        if (m && m->note == v.note) same = m;
      }
      if (same) {
        // A pitch the chord has: played once, until the last of its keys
        // comes up. (A third key of it is left out.)
        if (same->alias == 0) {
          same->alias = v.serial;
          same->holders += v.holders;
          same->ends = kForever;
          for (String& st : strings_) {
            if (&st.voice == same && st.sounding && !st.ended)
              st.ringsUntil = st.heldUntil = kForever;
          }
        }
        continue;
      }
      if (chord_.members >= kStrings) break;
      chord_.serials[chord_.members++] = v.serial;
      group[count++] = {v, {}, false};
    }
    chord_.last = t;
    if (count > fixed) Place({group.data(), count}, t, true);
  }
  if (next == struckCount_) return;
  // A new chord. More notes than strings: the lowest three and the highest
  // three stay, as the import's dropping of inner voices one by one leaves.
  const size_t n = struckCount_ - next;
  chord_.open = n < kStrings;
  chord_.on = chord_.last = t;
  chord_.members = std::min(n, kStrings);
  chord_.leftOutCount = 0;
  chord_.hand = hand_;
  for (int32_t s = 0; s <= kStringCount; ++s)
    chord_.ringsUntil[static_cast<size_t>(s)] = strings_[static_cast<size_t>(s)].ringsUntil;
  std::array<Entry, kStringCount> group{};
  size_t count = 0;
  for (size_t i = next; i < struckCount_; ++i) {
    const size_t k = i - next;
    if (n > kStrings && k >= kStrings / 2 && k < n - kStrings / 2) continue;
    group[count++] = {struck_[i], {}, false};
  }
  for (size_t i = 0; i < count; ++i) chord_.serials[i] = group[i].voice.serial;
  Place({group.data(), count}, t, false);
}

HandState LiveHand::StateFrom(int64_t base, uint32_t chordStrings, int32_t hand) const {
  HandState h;
  h.hand = hand;
  for (int32_t s = 1; s <= kStringCount; ++s) {
    const auto i = static_cast<size_t>(s);
    const String& st = strings_[i];
    const int64_t rings = chordStrings & (1u << s) ? chord_.ringsUntil[i] : st.ringsUntil;
    h.ringsUntil[i] = Relative(rings, base);
    h.heldFret[i] = st.at.touch ? 0 : st.at.fret;
    h.heldUntil[i] = Relative(st.heldUntil, base);
  }
  return h;
}

void LiveHand::Place(std::span<Entry> group, int64_t t, bool join) {
  // Low to high, as the import orders a chord's notes.
  std::sort(group.begin(), group.end(),
            [](const Entry& a, const Entry& b) { return a.voice.note < b.voice.note; });
  size_t n = group.size();
  std::array<Places, kStringCount> options{};
  size_t kept = 0;
  for (;;) {
    size_t fresh = 0;
    for (size_t i = 0; i < n; ++i) {
      const Entry& e = group[i];
      if (e.fixed) {
        options[i] = {};
        options[i].at[0] = e.at;
        options[i].count = 1;
      } else {
        options[i] = PlacesOf(e.voice.note);
        ++fresh;
      }
    }
    kept = Ways({options.data(), n}, ways_);
    if (kept > 0 || fresh == 0) break;
    // No way to hold them: the inner voices go first, then the bass, of
    // the notes not yet sounding. A note left out is still the chord's.
    size_t drop = fresh >= 3 ? fresh / 2 : 0;
    size_t at = 0;
    for (; at < n; ++at) {
      if (!group[at].fixed && drop-- == 0) break;
    }
    if (chord_.leftOutCount < chord_.leftOut.size())
      chord_.leftOut[chord_.leftOutCount++] = group[at].voice;
    for (size_t i = at; i + 1 < n; ++i) group[i] = group[i + 1];
    --n;
  }
  if (kept == 0) return;
  // The cheapest way from the hand's state before the chord.
  const int64_t base = join ? chord_.on : t;
  uint32_t chordStrings = 0;
  std::array<int32_t, kStringCount> ons{};
  for (size_t i = 0; i < n; ++i) {
    if (group[i].fixed) chordStrings |= 1u << group[i].at.string;
    ons[i] = Relative(group[i].voice.on, base);
  }
  const HandState from = StateFrom(base, chordStrings, join ? chord_.hand : hand_);
  ChordStep best;
  best.cost = std::numeric_limits<double>::infinity();
  size_t chosen = 0;
  for (size_t w = 0; w < kept; ++w) {
    const ChordStep step = StepTo(0.0, ways_[w], {ons.data(), n}, from, 0);
    if (step.cost < best.cost) {
      best = step;
      chosen = w;
    }
  }
  const Way& way = ways_[chosen];
  hand_ = best.hand;
  // The notes the hand lets go, damped now; as the import has it, let go
  // where the chord began.
  for (int32_t s = 1; s <= kStringCount; ++s) {
    if (!(best.released & (1u << s))) continue;
    String& st = strings_[static_cast<size_t>(s)];
    if (st.sounding) Damp(s, t);
    st.heldUntil = std::min(st.heldUntil, base);
    st.ringsUntil = std::min(st.ringsUntil, base);
  }
  for (size_t i = 0; i < n; ++i) {
    if (!group[i].fixed) Pluck(way.at[i].string, group[i].voice, way.at[i], t);
  }
}

}  // namespace zelvanor
