/*
 * Parses the bytes of a Standard MIDI File into notes, tempos, time signatures, program changes
 * and selected controllers, and turns its ticks into seconds, samples and bar:beat text. Read
 * checks the header and walks the chunks, handing each track chunk to ReadTrack through a
 * TrackReader that bounds every read to that chunk. Any malformed byte throws a Refusal, which
 * ReadMidiFile turns into a file that holds only the error. After reading, every list is
 * stable-sorted by tick, and MidiClock builds its meter and tempo segments from those sorted lists
 * and answers queries by binary search.
 */
#include "notation/midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <tuple>

#include "score/song.h"

namespace zelvanor {
namespace {

// A refusal, thrown inside the reader only and turned into MidiFile::error.
struct Refusal {
  // The byte offset in the whole file that the refusal points at.
  size_t offset;
  std::string what;
};

// Two hex digits at least, e.g. 9 gives "0x09".
std::string Hex(uint32_t b) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02X", b);
  return s;
}

// Big-endian: the bytes 00 00 01 E0 give 480. The caller keeps at + n within the span.
uint32_t Big(std::span<const uint8_t> b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

// One track chunk's events, read from `pos` up to `end`.
class TrackReader {
 public:
  TrackReader(std::span<const uint8_t> bytes, size_t pos, size_t end)
      : bytes_(bytes), pos_(pos), end_(end) {}

  bool AtEnd() const { return pos_ >= end_; }
  size_t Pos() const { return pos_; }

  // Every byte of a track is read through here, so no event can read past its chunk's end.
  uint8_t Byte(const char* what) {
    if (pos_ >= end_) {
      throw Refusal{pos_, std::string("the track ends inside ") + what +
                              "; the file is truncated or the track length is wrong"};
    }
    return bytes_[pos_++];
  }

  // A variable-length number: 7 bits a byte, at most 4 bytes.
  uint32_t Number(const char* what) {
    // A refusal points at the number's first byte, not where it overran.
    const size_t start = pos_;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t b = Byte(what);
      // Each byte adds 7 low bits; the top bit says more follow, e.g. 0x81 0x00 gives 128.
      v = v << 7 | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    throw Refusal{start, std::string(what) + " is a variable-length number longer than 4 bytes"};
  }

  void Skip(uint32_t n, const char* what) {
    // Compared with what remains rather than pos_ + n, so a huge n cannot wrap the sum.
    if (n > end_ - pos_) {
      throw Refusal{pos_, std::string(what) + " of " + std::to_string(n) +
                              " bytes runs past the end of its track"};
    }
    pos_ += n;
  }

  std::span<const uint8_t> Take(uint32_t n, const char* what) {
    const size_t at = pos_;
    Skip(n, what);
    // A view into the file's own bytes, valid as long as they are.
    return bytes_.subspan(at, n);
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_, end_;
};

// A note struck and not yet ended: its onset tick, velocity and the file offset of its note-on.
struct Sounding {
  int64_t on;
  int32_t velocity;
  size_t offset;
  int32_t strikes;  // note-ons of its key not yet matched by a note-off
};

// Reads one track, adding its notes, tempos and signatures to `file`.
void ReadTrack(TrackReader& r, int32_t track, const MidiChoice& choice, MidiFile& file,
               bool& percussionSeen) {
  // Absolute tick in this track, the sum of every delta so far.
  int64_t tick = 0;
  uint8_t status = 0;  // running status; 0 for none
  // The last event that ended a running status, for the refusal of a data
  // byte that counts on it.
  const char* cancelledBy = nullptr;
  // Notes sounding, by channel and key.
  std::map<std::pair<int32_t, int32_t>, Sounding> sounding;
  // Emits the sounding note with its end tick and forgets it; a key not sounding is ignored.
  const auto stop = [&](int32_t channel, int32_t key, int64_t at) {
    const auto it = sounding.find({channel, key});
    if (it == sounding.end()) return;
    const Sounding& s = it->second;
    file.notes.push_back({track, channel, key, s.velocity, s.on, at, s.offset});
    sounding.erase(it);
  };
  // Whether a channel's notes are kept: the track choice first, then the channel choice. With no
  // channels chosen, percussion is dropped, warned of once for the whole file through
  // percussionSeen.
  const auto wanted = [&](int32_t channel) {
    const auto has = [](const std::vector<int32_t>& list, int32_t x) {
      return std::find(list.begin(), list.end(), x) != list.end();
    };
    if (!choice.tracks.empty() && !has(choice.tracks, track)) return false;
    if (!choice.channels.empty()) return has(choice.channels, channel);
    if (channel == kPercussionChannel) {
      if (!percussionSeen) {
        file.warnings.push_back({tick, "channel 10 (percussion) left out; --channel 10 takes it"});
      }
      percussionSeen = true;
      return false;
    }
    return true;
  };
  // A channel's controllers act on its notes in every track.
  const auto controlled = [&](int32_t channel) {
    // Unlike notes, controllers are kept whatever tracks are chosen.
    if (!choice.channels.empty())
      return std::find(choice.channels.begin(), choice.channels.end(), channel) !=
             choice.channels.end();
    return channel != kPercussionChannel;
  };
  while (!r.AtEnd()) {
    tick += r.Number("a delta time");
    const size_t at = r.Pos();
    uint8_t b = r.Byte("an event");
    uint8_t first;
    if (b < 0x80) {
      // A data byte after a meta or system-exclusive event gets the message that names what
      // cancelled the running status.
      if (!status && cancelledBy) {
        throw Refusal{
            at, "data byte " + Hex(b) + " where a status byte belongs: running status ends at " +
                    cancelledBy + ", so the channel message after it must give its status byte"};
      }
      if (!status) {
        throw Refusal{at, "data byte " + Hex(b) +
                              " where a status byte belongs (running status with no status)"};
      }
      // Running status: this byte is the first data byte, and the last status byte is reused.
      first = b;
      b = status;
    } else if (b >= 0xF0) {
      // System-exclusive and meta events: skipped, except what places the
      // notes in time. Both cancel running status.
      if (status) cancelledBy = b == 0xFF ? "a meta event" : "a system-exclusive event";
      status = 0;
      if (b == 0xF0 || b == 0xF7) {
        // The length comes first, then that many bytes, all skipped.
        r.Skip(r.Number("a system-exclusive length"), "a system-exclusive event");
        continue;
      }
      if (b != 0xFF) {
        throw Refusal{at, "status byte " + Hex(b) + " cannot stand in a MIDI file"};
      }
      const uint8_t type = r.Byte("a meta event");
      const size_t dataAt = r.Pos();
      const std::span<const uint8_t> data =
          r.Take(r.Number("a meta event's length"), "a meta event");
      // Bytes after an end-of-track event in the same chunk are not read; Read resumes at the next
      // chunk.
      if (type == 0x2F) break;  // end of track
      // Only the track's first name is kept; back() is this track's entry, pushed by Read just
      // before this call.
      if (type == 0x03 && file.trackNames.back().empty()) {
        file.trackNames.back().assign(data.begin(), data.end());
      }
      if (type == 0x51) {
        if (data.size() != 3)
          throw Refusal{dataAt,
                        "a tempo event holds " + std::to_string(data.size()) + " bytes, not 3"};
        // Microseconds per quarter note, three bytes: 07 A1 20 gives 500000, 120 quarters a
        // minute.
        const int32_t micros = static_cast<int32_t>(Big(data, 0, 3));
        if (micros == 0) throw Refusal{dataAt, "a tempo of 0 microseconds per quarter note"};
        file.tempos.push_back({tick, micros});
      } else if (type == 0x58 && data.size() >= 2) {
        // The denominator is stored as a power of two, so an exponent of 6 is the 64th note; a
        // numerator of 0 is skipped.
        if (data[0] >= 1 && data[1] <= 6) {
          file.signatures.push_back({tick, data[0], 1 << data[1]});
        }
      }
      continue;
    } else {
      status = b;
      first = r.Byte("a channel message");
    }
    if (first >= 0x80)
      throw Refusal{r.Pos() - 1, "data byte " + Hex(first) + " has its top bit set"};
    const int32_t kind = b >> 4;
    // The low nibble 0 to 15 becomes channel 1 to 16.
    const int32_t channel = (b & 15) + 1;
    if (kind == 0xC) file.programs.push_back({tick, track, channel, first});
    // These two kinds carry a single data byte, so no second byte is read.
    if (kind == 0xC || kind == 0xD) continue;  // program change, channel pressure: one data byte
    const uint8_t second = r.Byte("a channel message");
    if (second >= 0x80)
      throw Refusal{r.Pos() - 1, "data byte " + Hex(second) + " has its top bit set"};
    if (kind == 0xE && controlled(channel)) {
      // Fourteen bits, low byte first: 0x00 then 0x40 gives 8192, the centre.
      file.controls.push_back({tick, channel, kPitchWheel, second << 7 | first});
    } else if (kind == 0xB && controlled(channel) &&
               (first == kDataEntry || first == kDataEntryFine || first == kSustainPedal ||
                first == kParameterFine || first == kParameter)) {
      file.controls.push_back({tick, channel, first, second});
    }
    // A note-on at velocity 0 falls to the note-off branch below.
    if (kind == 0x9 && second > 0) {
      if (!wanted(channel)) continue;
      // A key struck again while it sounds ends the note that sounds, as a
      // string struck again does. Note-offs pair with note-ons first in,
      // first out: the first note-off to come is the ended note's, and the
      // new note lasts until its own.
      const auto it = sounding.find({channel, first});
      // Key struck twice with no note-off: the first note ends at the second strike, which takes
      // strikes 2; the next note-off takes it to 1 and the one after ends the new note.
      int32_t strikes = 1;
      if (it != sounding.end()) {
        strikes += it->second.strikes;
        stop(channel, first, tick);
      }
      sounding[{channel, first}] = {tick, second, at, strikes};
    } else if (kind == 0x8 || kind == 0x9) {
      const auto it = sounding.find({channel, first});
      // A note-off for a key not sounding, or not wanted, is ignored.
      if (it != sounding.end() && --it->second.strikes == 0) stop(channel, first, tick);
    }
  }
  // Notes still sounding at the track's end end there.
  while (!sounding.empty()) {
    const auto& [key, s] = *sounding.begin();
    stop(key.first, key.second, tick);
  }
}

// `from` + ticks * perTick, stopping at the largest number 64 bits hold
// rather than wrapping round.
int64_t Advance(int64_t from, int64_t ticks, int64_t perTick) {
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  // Tested by division, so the product is never formed when it would overflow.
  if (ticks > (kMost - from) / perTick) return kMost;
  return from + ticks * perTick;
}

// Seconds per tick under a division and a tempo.
double SecondsPerTick(const MidiFile& f, int32_t microsPerQuarter) {
  // SMPTE ticks have a fixed length, whatever the tempo.
  if (f.ticksPerQuarter == 0) return 1.0 / f.smpteTicksPerSecond;
  // At 500000 microseconds and 480 ticks a quarter, a tick lasts about 0.00104 s.
  return microsPerQuarter / 1e6 / f.ticksPerQuarter;
}

void Read(std::span<const uint8_t> bytes, const MidiChoice& choice, MidiFile& file) {
  if (!IsMidiFile(bytes)) throw Refusal{0, "not a MIDI file: it does not begin with MThd"};
  // IsMidiFile ensures four bytes; the length field needs eight.
  if (bytes.size() < 8) throw Refusal{bytes.size(), "the header chunk is truncated"};
  const uint32_t headerLength = Big(bytes, 4, 4);
  if (headerLength < 6) {
    throw Refusal{4, "the header chunk's length is " + std::to_string(headerLength) +
                         "; it must be at least 6"};
  }
  // Compared with what follows the length field, so the sum cannot wrap.
  if (headerLength > bytes.size() - 8) {
    throw Refusal{bytes.size(), "the header chunk is truncated: it announces " +
                                    std::to_string(headerLength) + " bytes"};
  }
  file.format = static_cast<int32_t>(Big(bytes, 8, 2));
  if (file.format > 1) {
    throw Refusal{8, "format " + std::to_string(file.format) +
                         " (independent songs) is not read; formats 0 and 1 are"};
  }
  // The announced track count only feeds a warning below.
  const uint32_t announced = Big(bytes, 10, 2);
  const uint32_t division = Big(bytes, 12, 2);
  if (division & 0x8000) {
    // The high byte holds frames per second negated, in two's complement: 0xE7 reads as -25, so
    // 25.
    const int32_t fps = -static_cast<int8_t>(division >> 8);
    const int32_t perFrame = static_cast<int32_t>(division & 0xFF);
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) {
      throw Refusal{12, "SMPTE division of " + std::to_string(fps) + " frames per second and " +
                            std::to_string(perFrame) +
                            " ticks per frame; frames are 24, 25, 29 or 30 a second"};
    }
    // 29 stands for the drop-frame rate, 30000 / 1001 frames a second.
    file.smpteTicksPerSecond = (fps == 29 ? 30000.0 / 1001.0 : fps) * perFrame;
    file.smpteFrames = fps;
    file.smpteTicksPerFrame = perFrame;
  } else {
    if (division == 0) throw Refusal{12, "a division of 0 ticks per quarter note"};
    file.ticksPerQuarter = static_cast<int32_t>(division);
  }
  bool percussionSeen = false;
  // A header longer than 6 bytes has its extra bytes skipped.
  size_t pos = 8 + headerLength;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 8) {
      throw Refusal{pos, "a chunk is truncated: " + std::to_string(bytes.size() - pos) +
                             " of its 8 header bytes are there"};
    }
    const uint32_t length = Big(bytes, pos + 4, 4);
    const size_t data = pos + 8;
    if (length > bytes.size() - data) {
      throw Refusal{pos + 4, "the chunk's length " + std::to_string(length) +
                                 " runs past the end of the file (" +
                                 std::to_string(bytes.size() - data) + " bytes follow)"};
    }
    // Chunks of any other type are skipped by their length.
    if (std::equal(bytes.begin() + pos, bytes.begin() + pos + 4, "MTrk")) {
      ++file.tracks;
      file.trackNames.emplace_back();
      TrackReader r(bytes, data, data + length);
      // Tracks are numbered from 1, in file order.
      ReadTrack(r, file.tracks, choice, file, percussionSeen);
    }
    pos = data + length;
  }
  if (static_cast<uint32_t>(file.tracks) != announced) {
    file.warnings.push_back({0, "the header announces " + std::to_string(announced) +
                                    " tracks; the file holds " + std::to_string(file.tracks)});
  }
  // Checked after every chunk is read, since only then is the track count known.
  for (const int32_t track : choice.tracks) {
    if (track > file.tracks) {
      throw Refusal{10, "there is no track " + std::to_string(track) + "; the file has " +
                            std::to_string(file.tracks)};
    }
  }
  // Stable, so notes on one tick and key keep their file order; ties on tick in the other lists do
  // too.
  std::stable_sort(file.notes.begin(), file.notes.end(), [](const MidiNote& a, const MidiNote& b) {
    return std::tie(a.on, a.key) < std::tie(b.on, b.key);
  });
  std::stable_sort(file.tempos.begin(), file.tempos.end(),
                   [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
  std::stable_sort(file.programs.begin(), file.programs.end(),
                   [](const MidiProgram& a, const MidiProgram& b) { return a.tick < b.tick; });
  std::stable_sort(file.controls.begin(), file.controls.end(),
                   [](const MidiControl& a, const MidiControl& b) { return a.tick < b.tick; });
  std::stable_sort(
      file.signatures.begin(), file.signatures.end(),
      [](const MidiTimeSignature& a, const MidiTimeSignature& b) { return a.tick < b.tick; });
}

}  // namespace

bool IsMidiFile(std::span<const uint8_t> content) {
  return content.size() >= 4 && content[0] == 'M' && content[1] == 'T' && content[2] == 'h' &&
         content[3] == 'd';
}

MidiFile ReadMidiFile(std::span<const uint8_t> content, const MidiChoice& choice) {
  MidiFile file;
  try {
    Read(content, choice, file);
  } catch (const Refusal& r) {
    // Anything read before the refusal is dropped; only the error is returned.
    MidiFile refused;
    refused.error = MidiError{r.offset, r.what};
    return refused;
  }
  return file;
}

MidiClock::MidiClock(const MidiFile& file) : ticksPerQuarter_(file.ticksPerQuarter) {
  // 4/4 from the start; each signature starts a new bar (a bar it cuts
  // short still counts), and of signatures on one tick the last holds.
  meters_.push_back({0, 1, 4, 4});
  for (const MidiTimeSignature& s : file.signatures) {
    Meter& last = meters_.back();
    if (s.tick == last.tick) {
      last.numerator = s.numerator;
      last.denominator = s.denominator;
      continue;
    }
    // Ticks in a bar: at 480 a quarter in 3/4, 480 * 4 / 4 * 3 = 1440.
    const int64_t barTicks = int64_t{ticksPerQuarter_} * 4 / last.denominator * last.numerator;
    // Rounded up: a bar cut short by the new signature still counts as a whole bar.
    const int64_t bars = barTicks > 0 ? (s.tick - last.tick + barTicks - 1) / barTicks : 0;
    meters_.push_back({s.tick, last.bar + bars, s.numerator, s.denominator});
  }
  // Samples as whole numbers over one denominator: a tick lasts
  // microsPerQuarter / ticksPerQuarter microseconds, 441/10000 samples each;
  // an SMPTE tick 1 / (frames * ticksPerFrame) seconds (29 frames: 1001/30000).
  const auto perTick = [&](int32_t microsPerQuarter) -> int64_t {
    // Samples per tick is microsPerQuarter * 441 / (ticksPerQuarter * 10000): at 500000 and 480,
    // 45.9375 samples a tick.
    if (file.ticksPerQuarter > 0) return int64_t{microsPerQuarter} * 441;
    // An SMPTE tick is kSampleRate / (frames * ticksPerFrame) samples, or with 29 frames
    // kSampleRate * 1001 / (ticksPerFrame * 30000).
    return file.smpteFrames == 29 ? int64_t{kSampleRate} * 1001 : kSampleRate;
  };
  if (file.ticksPerQuarter > 0) {
    // One denominator for every segment, so sample counts stay exact whole numbers until Sample
    // divides.
    samplesDenominator_ = int64_t{file.ticksPerQuarter} * 10000;
  } else if (file.smpteTicksPerFrame > 0) {
    samplesDenominator_ =
        int64_t{file.smpteTicksPerFrame} * (file.smpteFrames == 29 ? 30000 : file.smpteFrames);
  }
  // Until the first tempo event the tempo is 500000 microseconds per quarter note.
  segments_.push_back({0, 0.0, SecondsPerTick(file, 500000), 0, perTick(500000)});
  if (file.ticksPerQuarter == 0) return;  // SMPTE: the tempo does not matter
  for (const MidiTempo& t : file.tempos) {
    const Segment& last = segments_.back();
    const double seconds =
        last.seconds + static_cast<double>(t.tick - last.tick) * last.secondsPerTick;
    const int64_t samples = Advance(last.samples, t.tick - last.tick, last.samplesPerTick);
    // A tempo on the same tick as the last segment replaces it; its start, computed from that
    // segment over zero ticks, is unchanged.
    if (t.tick == last.tick) segments_.pop_back();
    segments_.push_back({t.tick, seconds, SecondsPerTick(file, t.microsPerQuarter), samples,
                         perTick(t.microsPerQuarter)});
  }
}

double MidiClock::Seconds(int64_t tick) const {
  // The last segment starting at or before the tick.
  const auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                   [](int64_t t, const Segment& s) { return t < s.tick; });
  const Segment& s = *(it - 1);
  return s.seconds + static_cast<double>(tick - s.tick) * s.secondsPerTick;
}

int64_t MidiClock::Sample(int64_t tick, double stretch) const {
  const auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                   [](int64_t t, const Segment& s) { return t < s.tick; });
  const Segment& s = *(it - 1);
  const int64_t n = Advance(s.samples, tick - s.tick, s.samplesPerTick);
  const int64_t whole = n / samplesDenominator_, part = n % samplesDenominator_;
  // Rounds half up: part >= denominator - part holds when the fraction is at least one half.
  if (stretch == 1) return whole + (part >= samplesDenominator_ - part ? 1 : 0);
  const double exact = static_cast<double>(whole) +
                       static_cast<double>(part) / static_cast<double>(samplesDenominator_);
  // A stretch leaves exact integers and rounds the scaled time half up in floating point.
  return static_cast<int64_t>(std::floor(exact * stretch + 0.5));
}

const MidiClock::Meter& MidiClock::MeterAt(int64_t tick) const {
  // The last signature at or before the tick (the first, at tick 0, is 4/4
  // if the file has none there).
  const auto it = std::upper_bound(meters_.begin(), meters_.end(), tick,
                                   [](int64_t t, const Meter& m) { return t < m.tick; });
  return *(it == meters_.begin() ? it : it - 1);
}

bool MidiClock::OffBeat(int64_t tick) const {
  if (ticksPerQuarter_ == 0) return false;
  const Meter& m = MeterAt(tick);
  // Quarters of a beat since the meter began (a beat is 4 / denominator
  // quarter notes), counted exactly.
  const int64_t quarters = (tick - m.tick) * m.denominator / ticksPerQuarter_;
  return quarters % 4 == 1 || quarters % 4 == 2;
}

std::string MidiClock::BarBeat(int64_t tick) const {
  char text[48];
  if (ticksPerQuarter_ == 0) {
    // SMPTE timing has no bars, so the time is shown in seconds.
    std::snprintf(text, sizeof text, "%.2fs", Seconds(tick));
    return text;
  }
  const Meter& m = MeterAt(tick);
  int64_t bar = m.bar;
  const int32_t num = m.numerator, den = m.denominator;
  const double beatTicks = ticksPerQuarter_ * 4.0 / den;
  const double beats = static_cast<double>(tick - m.tick) / beatTicks;
  const int64_t whole = static_cast<int64_t>(std::floor(beats));
  // Bars count on from the bar the meter began in.
  bar += whole / num;
  // Beats from 1, with the fraction kept: in 3/4 at 480 a quarter, 1680 ticks from a meter
  // starting at bar 1 gives 3.5 beats, so bar 2, beat 1.5.
  const double beat = 1 + (whole % num) + (beats - static_cast<double>(whole));
  if (beat == std::floor(beat)) {
    std::snprintf(text, sizeof text, "%lld:%d", static_cast<long long>(bar),
                  static_cast<int>(beat));
  } else {
    // A beat between whole beats shows at most three significant digits.
    std::snprintf(text, sizeof text, "%lld:%.3g", static_cast<long long>(bar), beat);
  }
  return text;
}

}  // namespace zelvanor
