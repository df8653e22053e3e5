/*
 * Turns the notes of a MIDI file read with every channel into parts, one per track and channel,
 * and lets a person see and choose among them. ListParts groups notes by (track, channel) and
 * finds the program each part starts on. FormatParts lays the parts out in columns, and
 * InstrumentOf and PrintableText keep names readable and unable to steer a terminal. AddPartList
 * gathers --channel and --track items as text, and ResolveParts turns those items into channel and
 * track numbers. TakeParts applies that choice, or picks the guitar parts when nothing is asked
 * for, and writes the line that reports what was taken.
 */
#include "notation/midi_parts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <tuple>

#include "score/pitch.h"

namespace zelvanor {
namespace {

// General MIDI's sound set: sixteen families of eight.
constexpr std::array<std::string_view, 128> kGeneralMidi = {
    // Piano
    "Acoustic Grand Piano",
    "Bright Acoustic Piano",
    "Electric Grand Piano",
    "Honky-tonk Piano",
    "Electric Piano 1",
    "Electric Piano 2",
    "Harpsichord",
    "Clavinet",
    // Chromatic percussion
    "Celesta",
    "Glockenspiel",
    "Music Box",
    "Vibraphone",
    "Marimba",
    "Xylophone",
    "Tubular Bells",
    "Dulcimer",
    // Organ
    "Drawbar Organ",
    "Percussive Organ",
    "Rock Organ",
    "Church Organ",
    "Reed Organ",
    "Accordion",
    "Harmonica",
    "Tango Accordion",
    // Guitar
    "Acoustic Guitar (nylon)",
    "Acoustic Guitar (steel)",
    "Electric Guitar (jazz)",
    "Electric Guitar (clean)",
    "Electric Guitar (muted)",
    "Overdriven Guitar",
    "Distortion Guitar",
    "Guitar Harmonics",
    // Bass
    "Acoustic Bass",
    "Electric Bass (finger)",
    "Electric Bass (pick)",
    "Fretless Bass",
    "Slap Bass 1",
    "Slap Bass 2",
    "Synth Bass 1",
    "Synth Bass 2",
    // Strings
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "Tremolo Strings",
    "Pizzicato Strings",
    "Orchestral Harp",
    "Timpani",
    // Ensemble
    "String Ensemble 1",
    "String Ensemble 2",
    "Synth Strings 1",
    "Synth Strings 2",
    "Choir Aahs",
    "Voice Oohs",
    "Synth Voice",
    "Orchestra Hit",
    // Brass
    "Trumpet",
    "Trombone",
    "Tuba",
    "Muted Trumpet",
    "French Horn",
    "Brass Section",
    "Synth Brass 1",
    "Synth Brass 2",
    // Reed
    "Soprano Sax",
    "Alto Sax",
    "Tenor Sax",
    "Baritone Sax",
    "Oboe",
    "English Horn",
    "Bassoon",
    "Clarinet",
    // Pipe
    "Piccolo",
    "Flute",
    "Recorder",
    "Pan Flute",
    "Blown Bottle",
    "Shakuhachi",
    "Whistle",
    "Ocarina",
    // Synth lead
    "Lead 1 (square)",
    "Lead 2 (sawtooth)",
    "Lead 3 (calliope)",
    "Lead 4 (chiff)",
    "Lead 5 (charang)",
    "Lead 6 (voice)",
    "Lead 7 (fifths)",
    "Lead 8 (bass and lead)",
    // Synth pad
    "Pad 1 (new age)",
    "Pad 2 (warm)",
    "Pad 3 (polysynth)",
    "Pad 4 (choir)",
    "Pad 5 (bowed)",
    "Pad 6 (metallic)",
    "Pad 7 (halo)",
    "Pad 8 (sweep)",
    // Synth effects
    "FX 1 (rain)",
    "FX 2 (soundtrack)",
    "FX 3 (crystal)",
    "FX 4 (atmosphere)",
    "FX 5 (brightness)",
    "FX 6 (goblins)",
    "FX 7 (echoes)",
    "FX 8 (sci-fi)",
    // Ethnic
    "Sitar",
    "Banjo",
    "Shamisen",
    "Koto",
    "Kalimba",
    "Bagpipe",
    "Fiddle",
    "Shanai",
    // Percussive
    "Tinkle Bell",
    "Agogo",
    "Steel Drums",
    "Woodblock",
    "Taiko Drum",
    "Melodic Tom",
    "Synth Drum",
    "Reverse Cymbal",
    // Sound effects
    "Guitar Fret Noise",
    "Breath Noise",
    "Seashore",
    "Bird Tweet",
    "Telephone Ring",
    "Helicopter",
    "Applause",
    "Gunshot",
};

// Lowers ASCII letters byte by byte; the cast to unsigned char keeps bytes of 0x80 and up from
// reaching tolower as negative values.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The length of the UTF-8 sequence at s[i], or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF included).
size_t Utf8Length(std::string_view s, size_t i) {
  // Reads byte s[i + k] as unsigned; bytes after the lead are read only once the length check
  // below has passed.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = b(0);
  size_t n = 0;
  uint32_t cp = 0, min = 0;
  // The lead byte fixes the sequence length, the payload bits it carries and the smallest code
  // point that length may encode. C0 and C1 could only start overlong two-byte forms, so they are
  // not leads, and F5 and up would start code points past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF)
    n = 2, cp = lead & 0x1F, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF)
    n = 3, cp = lead & 0x0F, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4)
    n = 4, cp = lead & 0x07, min = 0x10000;
  else
    return 0;
  // A sequence cut short by the end of the text is not one.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    // Each following byte must be 10xxxxxx and adds six bits.
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(k) & 0x3F);
  }
  // Catches what the lead ranges let through: E0 and F0 overlongs below `min`, F4 sequences past
  // U+10FFFF, and ED surrogates. For example, E0 80 80 decodes to 0, which is below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  // C1 controls (U+0080 to U+009F) steer terminals as the C0 ones do.
  if (cp < 0xA0) return 0;
  return n;
}

// The program a channel plays at `tick`: the last change at or before it,
// that track's own first, or the channel's first anywhere.
int32_t ProgramAt(const MidiFile& file, int32_t track, int32_t channel, int64_t tick) {
  // `found` stays -1 when the channel has no program change anywhere.
  int32_t found = -1;
  bool ownTrack = false;
  for (const MidiProgram& p : file.programs) {
    if (p.channel != channel) continue;
    const bool own = p.track == track;
    // A change at or before the tick replaces the one found so far, unless that one is on this
    // track and the new one is not. Once the track has its own change, other tracks stop counting.
    // A later change is kept only while nothing has been found, and any change at or before the
    // tick still replaces it.
    if (p.tick <= tick) {
      if (own || !ownTrack) found = p.program, ownTrack = own;
    } else if (found < 0) {
      found = p.program;
    }
  }
  return found;
}

std::string Pad(std::string s, size_t width, bool right) {
  // Width in characters, not bytes: a UTF-8 name still lines up.
  size_t chars = 0;
  // Counts every byte that is not a UTF-8 continuation (10xxxxxx): "Café" is 5 bytes but 4
  // characters, so padding it to 6 adds 2 spaces.
  for (const char c : s) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // Text already as wide as `width` is returned whole, never cut.
  if (chars >= width) return s;
  const std::string fill(width - chars, ' ');
  return right ? fill + s : s + fill;
}

// The items that name `wanted` among `names` (index, name): those equal to it,
// or failing that those holding it, case-insensitively.
std::vector<int32_t> Matches(const std::string& wanted,
                             const std::vector<std::pair<int32_t, std::string>>& names) {
  // Both sides are lowered, so "MELODY 2" equals "Melody 2".
  const std::string w = Lower(wanted);
  std::vector<int32_t> equal, holding;
  for (const auto& [number, name] : names) {
    const std::string n = Lower(name);
    // An equal name also holds the wanted text, so `holding` is returned only when nothing is
    // equal. For example, "melody" equals neither "Melody 1" nor "Melody 2" but is held in both,
    // so it gives two items, while "melody 2" gives one.
    if (n == w) equal.push_back(number);
    if (n.find(w) != std::string::npos) holding.push_back(number);
  }
  return equal.empty() ? holding : equal;
}

// At most five digits, so std::stoi on it cannot overflow int; longer runs of digits are treated
// as names.
bool IsNumber(std::string_view s) {
  return !s.empty() && s.size() <= 5 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Outside 0 to 127, -1 included, the name is empty.
std::string_view GeneralMidiName(int32_t program) {
  return program >= 0 && program < 128 ? kGeneralMidi[static_cast<size_t>(program)] : "";
}

std::string PrintableText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    // Printable ASCII passes as is; DEL (0x7F) and the controls below 0x20 fall through to be
    // escaped.
    if (u >= 0x20 && u < 0x7F) {
      out += text[i++];
      continue;
    }
    // A byte of 0x80 and up is kept only as part of a whole valid sequence; a byte below 0x80 gets
    // length 0 without a call.
    if (const size_t n = u >= 0x80 ? Utf8Length(text, i) : 0) {
      out += text.substr(i, n);
      i += n;
      continue;
    }
    // Room for the backslash, the x, two hex digits and the terminator. A bad byte is escaped
    // alone and the walk resumes at the next byte, so in C2 9B both bytes are escaped.
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", u);
    out += hex;
    ++i;
  }
  return out;
}

std::string InstrumentOf(const MidiPart& part) {
  // The percussion channel reads as percussion whatever its program, since it is checked before
  // the program.
  if (part.channel == kPercussionChannel) return "percussion";
  if (part.program < 0) return "no program";
  return std::string(GeneralMidiName(part.program));
}

MidiChoice EveryChannel() {
  // Lists channels 1 to 16; the tracks are left empty.
  MidiChoice all;
  for (int32_t c = 1; c <= 16; ++c) all.channels.push_back(c);
  return all;
}

std::vector<MidiPart> ListParts(const MidiFile& file) {
  // Keyed by (track, channel), so the map's order gives the result its track-then-channel order.
  std::map<std::pair<int32_t, int32_t>, MidiPart> parts;
  for (const MidiNote& n : file.notes) {
    MidiPart& p = parts[{n.track, n.channel}];
    // A part's first note sets it up. Name, program and `first` come only from whichever of the
    // part's notes comes first in file.notes.
    if (p.notes == 0) {
      p.track = n.track;
      p.channel = n.channel;
      p.low = p.high = n.key;
      p.first = n.on;
      p.last = n.off;
      // Track numbers count from 1 into trackNames; a track beyond the list keeps an empty name.
      if (n.track >= 1 && static_cast<size_t>(n.track) <= file.trackNames.size())
        p.name = file.trackNames[static_cast<size_t>(n.track - 1)];
      // The program is the one in force when that note starts, so a part that changes program
      // later is named by its first program.
      p.program = ProgramAt(file, n.track, n.channel, n.on);
    }
    ++p.notes;
    p.low = std::min(p.low, n.key);
    p.high = std::max(p.high, n.key);
    // `last` is the latest note-off seen, which need not belong to the last note.
    p.last = std::max(p.last, n.off);
  }
  std::vector<MidiPart> out;
  for (auto& [key, p] : parts) out.push_back(std::move(p));
  return out;
}

std::string FormatParts(const MidiFile& file, const std::vector<MidiPart>& parts) {
  // A tick's bar is the text of clock.BarBeat before its first ':', or all of it when there is no
  // ':'.
  const MidiClock clock(file);
  const auto bar = [&](int64_t tick) {
    const std::string at = clock.BarBeat(tick);
    return at.substr(0, at.find(':'));
  };
  // The header is row 0, so it sets column widths just as the data rows do.
  std::vector<std::array<std::string, 7>> rows = {
      {"track", "name", "channel", "instrument", "notes", "range", "bars"}};
  for (const MidiPart& p : parts) {
    const std::string name = PrintableText(p.name);
    // Keys are shifted by kMidiKeyOfNote0 into the numbering NoteName takes. Taking the max with
    // p.first keeps the end bar from falling before the start bar.
    rows.push_back({std::to_string(p.track), name.empty() ? "-" : name, std::to_string(p.channel),
                    InstrumentOf(p), std::to_string(p.notes),
                    NoteName(p.low - kMidiKeyOfNote0) + "-" + NoteName(p.high - kMidiKeyOfNote0),
                    // The bar the last note ends in, not the next one it ends at.
                    bar(p.first) + "-" + bar(std::max(p.first, p.last - 1))});
  }
  // Each column is as wide as its widest cell, header included.
  std::array<size_t, 7> width{};
  for (const auto& r : rows) {
    for (size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], Pad(r[c], 0, false).size());
  }
  // Numbers right-aligned, words left; the last column unpadded.
  constexpr std::array<bool, 7> right = {true, false, true, false, true, false, false};
  std::string out;
  for (const auto& r : rows) {
    std::string line;
    for (size_t c = 0; c < r.size(); ++c) {
      // Columns are separated by two spaces; the last one is appended as is, so no line ends in
      // spaces.
      line += c + 1 == r.size() ? r[c] : Pad(r[c], width[c], right[c]) + "  ";
    }
    out += line + "\n";
  }
  return out;
}

std::optional<std::string> AddPartList(bool channel, std::string_view value, PartRequest& request) {
  const char* flag = channel ? "--channel" : "--track";
  size_t start = 0;
  while (true) {
    // With no comma left, `comma` becomes the end of the value, so the last item is taken the same
    // way as the others and ends the loop.
    const size_t comma = std::min(value.find(',', start), value.size());
    std::string_view item = value.substr(start, comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // Only spaces around an item are trimmed: "1, Bass ,3" gives "1", "Bass" and "3". For "1,,2"
    // the call fails on the middle item after "1" has already been added to `request`.
    if (item.empty()) {
      return std::string(flag) + " takes " + (channel ? "channels" : "tracks") +
             " by number or name, separated by commas; '" + PrintableText(value) +
             "' has an empty one";
    }
    // Only numbers are range-checked here; names are kept as text for ResolveParts to match
    // against a file.
    if (IsNumber(item)) {
      const int v = std::stoi(std::string(item));
      if (channel && (v < 1 || v > 16))
        return "--channel takes channels from 1 to 16, not '" + std::string(item) + "'";
      if (!channel && v < 1)
        return "--track takes track numbers from 1, not '" + std::string(item) + "'";
    }
    (channel ? request.channels : request.tracks).emplace_back(item);
    // Success returns nullopt; a returned string is a usage error.
    if (comma == value.size()) return std::nullopt;
    start = comma + 1;
  }
}

std::optional<MidiChoice> ResolveParts(const PartRequest& request, const MidiFile& file,
                                       std::string& error) {
  const std::vector<MidiPart> parts = ListParts(file);
  // Tracks pair with their numbers from 1; instruments pair with each part's channel, so a channel
  // played on several tracks appears once per part.
  std::vector<std::pair<int32_t, std::string>> trackNames, instruments;
  for (size_t t = 0; t < file.trackNames.size(); ++t)
    trackNames.emplace_back(static_cast<int32_t>(t + 1), file.trackNames[t]);
  for (const MidiPart& p : parts) instruments.emplace_back(p.channel, InstrumentOf(p));
  MidiChoice choice;
  const auto resolve = [&](const std::vector<std::string>& items, bool channel,
                           std::vector<int32_t>& out) {
    for (const std::string& item : items) {
      std::vector<int32_t> found;
      // A number is taken as given and is not checked against the file.
      if (IsNumber(item)) {
        found = {std::stoi(item)};
      } else {
        found = Matches(item, channel ? instruments : trackNames);
        // Sorting and dropping repeats folds a channel matched through several of its parts into
        // one match.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
      }
      const char* what = channel ? "channel" : "track";
      if (found.empty()) {
        error = std::string("no ") + what + " is named '" + PrintableText(item) +
                "'; 'zelvanor-score parts FILE' lists them";
        return false;
      }
      if (found.size() > 1) {
        std::string message(1, '\'');
        message += PrintableText(item) + "' names " + what + "s";
        for (size_t i = 0; i < found.size(); ++i) {
          const int32_t n = found[i];
          // Only tracks carry a name in the message; a track match always comes from trackNames,
          // so n - 1 indexes it.
          const std::string name =
              channel ? ""
                      : " (" + PrintableText(file.trackNames[static_cast<size_t>(n - 1)]) + ")";
          // Joins the matches as "2 (Melody 1) and 3 (Melody 2)", or "a, b and c".
          message += i == 0 ? " " : i + 1 == found.size() ? " and " : ", ";
          message += std::to_string(n) + name;
        }
        error = message + "; give one's number or its whole name";
        return false;
      }
      // Repeats are dropped and the given order is kept: tracks "5", "2" resolve to {5, 2}.
      if (std::find(out.begin(), out.end(), found[0]) == out.end()) out.push_back(found[0]);
    }
    return true;
  };
  // Channels are resolved first, so a bad channel is reported even when a track is also bad.
  if (!resolve(request.channels, true, choice.channels) ||
      !resolve(request.tracks, false, choice.tracks))
    return std::nullopt;
  return choice;
}

std::optional<PartsTaken> TakeParts(const PartRequest& request, const MidiFile& file,
                                    std::string& error) {
  const std::vector<MidiPart> all = ListParts(file);
  PartsTaken taken;
  // An empty list restricts nothing.
  const auto has = [](const std::vector<int32_t>& list, int32_t x) {
    return list.empty() || std::find(list.begin(), list.end(), x) != list.end();
  };
  std::string why;
  if (!request.Empty()) {
    const std::optional<MidiChoice> choice = ResolveParts(request, file, error);
    if (!choice) return std::nullopt;
    // Each listed part must be a (track, channel) pair of the file; the first one missing fails
    // the call.
    for (const PartKey& k : request.parts) {
      if (std::none_of(all.begin(), all.end(), [&](const MidiPart& p) {
            return PartKey{p.track, p.channel} == k;
          })) {
        error = "no part is track " + std::to_string(k.track) + " on channel " +
                std::to_string(k.channel) + "; 'zelvanor-score parts FILE' lists them";
        return std::nullopt;
      }
    }
    const auto listed = [&](const MidiPart& p) {
      return request.parts.empty() || std::find(request.parts.begin(), request.parts.end(),
                                                PartKey{p.track, p.channel}) != request.parts.end();
    };
    taken.choice = *choice;
    for (const MidiPart& p : all) {
      // Percussion is left out unless channels were named or parts were listed. Tracks "5" and
      // "drums" take only track 5, because the drums play on the percussion channel; channel "10"
      // with track "drums" takes the drums.
      if (has(choice->tracks, p.track) && has(choice->channels, p.channel) && listed(p) &&
          (!choice->channels.empty() || !request.parts.empty() || p.channel != kPercussionChannel))
        taken.parts.push_back(p);
    }
    // Parts picked one by one are read from their own tracks and channels:
    // the percussion's too, when it is picked.
    if (!request.parts.empty()) {
      // The choice is rebuilt from the parts taken, in ListParts order. Band's picks (6, 10) and
      // (2, 1) become tracks {2, 6} and channels {1, 10}.
      taken.choice = {};
      const auto add = [](std::vector<int32_t>& list, int32_t x) {
        if (std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
      };
      for (const MidiPart& p : taken.parts) {
        add(taken.choice.tracks, p.track);
        add(taken.choice.channels, p.channel);
      }
    }
    why = "as chosen";
  } else {
    for (const MidiPart& p : all) {
      // By default only programs 24 to 31 off the percussion channel count; a guitar program on
      // channel 10 does not.
      if (p.channel != kPercussionChannel && IsGuitarProgram(p.program)) {
        taken.parts.push_back(p);
        taken.choice.tracks.push_back(p.track);
        taken.choice.channels.push_back(p.channel);
      }
    }
    why = "its guitar part";
    if (taken.parts.empty()) {
      // With no guitar part, the choice is left empty and every part off the percussion channel is
      // taken.
      taken.choice = {};
      for (const MidiPart& p : all) {
        if (p.channel != kPercussionChannel) taken.parts.push_back(p);
      }
      // Comparing counts tells whether any percussion part was left out.
      why = all.size() > taken.parts.size() ? "every part but the percussion" : "every part";
    } else if (taken.parts.size() > 1) {
      why += "s";
    }
  }
  // A long list is cut short: the listing of `parts` has them all.
  constexpr size_t kNamed = 4;
  std::string named;
  // At most kNamed parts are named and the rest are summed up: five parts taken give four names
  // and "and 1 more".
  for (size_t i = 0; i < taken.parts.size() && i < kNamed; ++i) {
    const MidiPart& p = taken.parts[i];
    if (i) named += ", ";
    named += std::to_string(p.track);
    if (!p.name.empty()) named += " " + PrintableText(p.name);
    named += " (" + InstrumentOf(p) + ")";
  }
  if (taken.parts.size() > kNamed)
    named += " and " + std::to_string(taken.parts.size() - kNamed) + " more";
  // A file of one part has no other to choose.
  if (all.size() == 1 && taken.parts.size() == 1) {
    // With a single part, the "took N of M" count and the hint about --track and --channel are
    // left out.
    taken.line = "took its one part: track " + named;
    return taken;
  }
  // For example: "took 2 of 5 parts, its guitar parts: track 2 (Guitar Harmonics), 3 (Electric
  // Guitar (clean))", followed by the hint.
  taken.line = "took " + std::to_string(taken.parts.size()) + " of " + std::to_string(all.size()) +
               " parts, " + why + (named.empty() ? "" : ": track " + named) +
               "; --track and --channel choose others ('zelvanor-score parts' lists them)";
  return taken;
}

}  // namespace zelvanor
