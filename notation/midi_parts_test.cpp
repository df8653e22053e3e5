/*
 * Checks the part listing and the choice of parts against a small band file from the source tree
 * and against files built in memory. The checks cover General MIDI names at the table's edges,
 * escaping of text that could steer a terminal, and the listing's column layout. They also cover
 * parsing of --channel and --track values, name resolution and its errors, and TakeParts'
 * defaults, one-by-one picks and report lines.
 */
#include "notation/midi_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "notation/midi_file.h"

namespace zelvanor {
namespace {

// Reads tests/midi/band.mid under ZELVANOR_SOURCE_DIR whole, as bytes; a stream that failed to
// open gives an empty vector.
std::vector<uint8_t> Band() {
  std::ifstream in(std::string(ZELVANOR_SOURCE_DIR) + "/tests/midi/band.mid", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Checks the first and last names, one from each of several families, and 128, just past the
// table, which gives an empty name.
TEST(GeneralMidiName, FamiliesInTheirPlaces) {
  EXPECT_EQ(GeneralMidiName(0), "Acoustic Grand Piano");
  EXPECT_EQ(GeneralMidiName(24), "Acoustic Guitar (nylon)");
  EXPECT_EQ(GeneralMidiName(33), "Electric Bass (finger)");
  EXPECT_EQ(GeneralMidiName(56), "Trumpet");
  EXPECT_EQ(GeneralMidiName(73), "Flute");
  EXPECT_EQ(GeneralMidiName(127), "Gunshot");
  EXPECT_EQ(GeneralMidiName(128), "");
}

// Each case pairs an input with its expected output, which also labels a failure.
TEST(PrintableText, EscapesWhatCouldSteerATerminal) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Melody 1", "Melody 1"},
      {"\x1b[31mred", "\\x1B[31mred"},  // an escape sequence
      {"a\tb\x7f", "a\\x09b\\x7F"},     // tab and delete
      {"Caf\xc3\xa9", "Caf\xc3\xa9"},   // UTF-8 stands
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},                                       // a C1 control in UTF-8
      {"\xff\xc0\xaf\xe2\x82", "\\xFF\\xC0\\xAF\\xE2\\x82"},  // not UTF-8, overlong, cut short
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                    // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.out;
}

// The whole listing is compared as text. Numeric columns are right-aligned, the percussion channel
// shows as "percussion", and track 7's escape byte and 0xFF come out as \x text.
TEST(ListParts, OneLineAPartInColumns) {
  const MidiFile file = ReadMidiFile(Band(), EveryChannel());
  ASSERT_FALSE(file.error) << file.error->what;
  EXPECT_EQ(
      FormatParts(file, ListParts(file)),
      "track  name                 channel  instrument               notes  range    bars\n"
      "    2  Melody 1                   1  Flute                       13  C5-G5    1-4\n"
      "    3  Melody 2                   2  Trumpet                     13  G#4-D#5  1-4\n"
      "    4  Guitar                     3  Acoustic Guitar (nylon)     12  B3-G4    1-4\n"
      "    5  Bass                       4  Electric Bass (finger)       8  C2-G2    1-4\n"
      "    6  Drums                     10  percussion                  16  C2-D2    1-4\n"
      "    7  Pad \\x1B[31mred\\xFF        5  Pad 2 (warm)                 2  G3-D4    3-4\n");
}

// Values that parse return nullopt, so EXPECT_FALSE checks success, and items gather across calls
// into the same request.
TEST(AddPartList, NumbersAndNamesSeparatedByCommas) {
  PartRequest r;
  EXPECT_FALSE(AddPartList(false, "1, Bass ,3", r));
  EXPECT_FALSE(AddPartList(true, "10", r));
  EXPECT_EQ(r.tracks, (std::vector<std::string>{"1", "Bass", "3"}));
  EXPECT_EQ(r.channels, (std::vector<std::string>{"10"}));
  EXPECT_EQ(*AddPartList(true, "17", r), "--channel takes channels from 1 to 16, not '17'");
  EXPECT_EQ(*AddPartList(false, "0", r), "--track takes track numbers from 1, not '0'");
  EXPECT_EQ(*AddPartList(false, "1,,2", r),
            "--track takes tracks by number or name, separated by commas; '1,,2' has an empty one");
}

// Each case gives the request as typed, the channel and track numbers expected, and the error
// expected, which is empty on success.
TEST(ResolveParts, ByNumberListAndName) {
  const MidiFile file = ReadMidiFile(Band(), EveryChannel());
  const struct {
    PartRequest request;
    std::vector<int32_t> channels, tracks;
    std::string error;
  } cases[] = {
      {{{}, {"3"}}, {}, {3}, ""},
      {{{}, {"5", "2"}}, {}, {5, 2}, ""},
      {{{}, {"bass"}}, {}, {5}, ""},
      {{{}, {"MELODY 2", "guitar"}}, {}, {3, 4}, ""},
      {{{"flute", "percussion"}, {}}, {1, 10}, {}, ""},
      {{{"Guitar"}, {}}, {3}, {}, ""},
      {{{}, {"melody"}},
       {},
       {},
       "'melody' names tracks 2 (Melody 1) and 3 (Melody 2); "
       "give one's number or its whole name"},
      {{{}, {"Lead"}}, {}, {}, "no track is named 'Lead'; 'zelvanor-score parts FILE' lists them"},
      {{{"tuba"}, {}},
       {},
       {},
       "no channel is named 'tuba'; 'zelvanor-score parts FILE' lists them"},
  };
  // "bass" is held in "Bass" and "MELODY 2" equals a name; "Guitar" as a channel matches the
  // instrument on channel 3; "melody" matches two tracks; "Lead" and "tuba" match nothing.
  for (const auto& c : cases) {
    std::string error;
    const std::optional<MidiChoice> choice = ResolveParts(c.request, file, error);
    EXPECT_EQ(error, c.error);
    // A failed resolve has only its error checked.
    if (!choice) continue;
    EXPECT_EQ(choice->channels, c.channels) << c.error;
    EXPECT_EQ(choice->tracks, c.tracks);
  }
}

// A file as ListParts sees it: a note per part, (track, channel, program).
MidiFile Parts(std::initializer_list<std::array<int32_t, 3>> parts) {
  // Each part gets one note, and a program change only when its program is not negative, so -1
  // makes a part with no program.
  MidiFile f;
  f.ticksPerQuarter = 96;
  for (const auto& [track, channel, program] : parts) {
    f.notes.push_back({track, channel, 60, 64, 0, 96, 0});
    if (program >= 0) f.programs.push_back({0, track, channel, program});
    // trackNames grows to the largest track number and never shrinks; its names stay empty, so
    // these parts list no name.
    f.trackNames.resize(static_cast<size_t>(std::max<int32_t>(track, f.trackNames.size())));
  }
  return f;
}

// Band has one guitar track. The built files give two guitars by program (31 and 27) beside a bass
// (32), and a guitar program on channel 10 that does not count, so that file falls back to every
// non-percussion part with its fifth name cut short. A one-part file is also covered.
TEST(TakeParts, TheGuitarPartsElseAllButThePercussion) {
  const std::string others =
      "; --track and --channel choose others ('zelvanor-score parts' lists them)";
  const struct {
    MidiFile file;
    PartRequest request;
    std::string line;
  } cases[] = {
      {ReadMidiFile(Band(), EveryChannel()),
       {},
       "took 1 of 6 parts, its guitar part: track 4 Guitar (Acoustic Guitar (nylon))"},
      // Programs 24 to 31 are guitars, 32 a bass.
      {Parts({{1, 1, 0}, {2, 2, 31}, {3, 3, 27}, {4, 4, 32}, {4, 10, -1}}),
       {},
       "took 2 of 5 parts, its guitar parts: track 2 (Guitar Harmonics), 3 (Electric Guitar "
       "(clean))"},
      {Parts({{1, 1, 0}, {2, 2, 23}, {2, 10, 24}, {3, 5, 32}, {4, 6, 40}, {5, 7, 41}}),
       {},
       "took 5 of 6 parts, every part but the percussion: track 1 (Acoustic Grand Piano), 2 "
       "(Tango Accordion), 3 (Acoustic Bass), 4 (Violin) and 1 more"},
      {Parts({{1, 1, -1}}), {}, "took its one part: track 1 (no program)"},
      {ReadMidiFile(Band(), EveryChannel()),
       {{}, {"5", "drums"}},
       "took 1 of 6 parts, as chosen: track 5 Bass (Electric Bass (finger))"},
      {ReadMidiFile(Band(), EveryChannel()),
       {{"10"}, {"drums"}},
       "took 1 of 6 parts, as chosen: track 6 Drums (percussion)"},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<PartsTaken> taken = TakeParts(c.request, c.file, error);
    ASSERT_TRUE(taken) << error;
    // Every line except the one-part line ends in the hint about --track and --channel.
    EXPECT_EQ(taken->line, c.line.starts_with("took its one") ? c.line : c.line + others);
  }
}

// The web page's boxes pick parts one by one: exactly those, where tracks
// and channels would take every part in both lists, and the percussion read
// when it is picked.
TEST(TakeParts, PartsPickedOneByOne) {
  // In `crossed`, tracks {1, 2} and channels {1, 2} would take all four parts, while picking (1,
  // 1) and (2, 2) takes just those two.
  const MidiFile band = ReadMidiFile(Band(), EveryChannel());
  // Two tracks that both play channels 1 and 2.
  const MidiFile crossed = Parts({{1, 1, 0}, {1, 2, 40}, {2, 1, 73}, {2, 2, 24}});
  const struct {
    const MidiFile& file;
    std::vector<PartKey> parts;
    std::vector<PartKey> taken;
    MidiChoice choice;
  } cases[] = {
      {crossed, {{1, 1}, {2, 2}}, {{1, 1}, {2, 2}}, {{1, 2}, {1, 2}}},
      {band, {{6, 10}, {2, 1}}, {{2, 1}, {6, 10}}, {{1, 10}, {2, 6}}},
  };
  // The request holds only parts; band's picks come back in ListParts order, and channel 10 is
  // read once it is picked.
  for (const auto& c : cases) {
    std::string error;
    const std::optional<PartsTaken> taken = TakeParts({{}, {}, c.parts}, c.file, error);
    ASSERT_TRUE(taken) << error;
    std::vector<PartKey> got;
    for (const MidiPart& p : taken->parts) got.push_back({p.track, p.channel});
    EXPECT_EQ(got, c.taken);
    EXPECT_EQ(taken->choice.channels, c.choice.channels);
    EXPECT_EQ(taken->choice.tracks, c.choice.tracks);
  }
  std::string error;
  // (2, 3) is not a part of band, so the call fails and names it.
  EXPECT_FALSE(TakeParts({{}, {}, {{2, 1}, {2, 3}}}, band, error));
  EXPECT_EQ(error, "no part is track 2 on channel 3; 'zelvanor-score parts FILE' lists them");
}

}  // namespace
}  // namespace zelvanor
