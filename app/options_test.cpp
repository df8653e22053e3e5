/*
 * Table-driven tests of ParseOptions. One table holds argument lists that must parse, with the
 * fields each should set. One check confirms that repeated --track and --channel lists add up in
 * order. A last table holds argument lists that must fail with an exact one-line message.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace zelvanor {
namespace {

TEST(ParseOptions, AcceptsEveryFormOfEachOption) {
  // Fields left out of a row stay empty or false, so each row states only what it expects to be
  // set.
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> score, out;
    bool verbose = false, help = false, version = false;
  } cases[] = {
      {{}, {}, {}},
      {{"--score", "a.bin", "--export", "b.wav"}, "a.bin", "b.wav"},
      {{"--score=a.bin", "--export=b.wav"}, "a.bin", "b.wav"},
      {{"-o", "b.wav"}, {}, "b.wav"},
      {{"-ob.wav"}, {}, "b.wav"},
      {{"--score", "-", "-o", "-"}, "-", "-"},  // a lone "-" is a value
      {{"-o-"}, {}, "-"},
      {{"--export=--score"}, {}, "--score"},  // written together: taken as it stands
      {{"--score=a=b"}, "a=b", {}},
      {{"--verbose"}, {}, {}, true},
      {{"--help"}, {}, {}, false, true},
      {{"-h"}, {}, {}, false, true},
      {{"--version"}, {}, {}, false, false, true},
      {{"-V", "--verbose", "--verbose"}, {}, {}, true, false, true},
  };
  // The argument count is printed with a failure, to help find the failing row among the cases.
  for (const auto& c : cases) {
    std::string error;
    const auto o = ParseOptions(c.args, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->scorePath, c.score) << c.args.size();
    EXPECT_EQ(o->exportPath, c.out) << c.args.size();
    EXPECT_EQ(o->verbose, c.verbose);
    EXPECT_EQ(o->help, c.help);
    EXPECT_EQ(o->version, c.version);
  }
}

TEST(ParseOptions, ChannelsAndTracksAddUp) {
  std::string error;
  // Tracks from a separate value and from an attached "=" value, split at commas, end up in one
  // list in the order given. The channel list fills on its own.
  const auto o = ParseOptions(
      {"--track", "2,Bass", "--track=Melody 1", "--channel", "10", "--score", "a.mid"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->parts.tracks, (std::vector<std::string>{"2", "Bass", "Melody 1"}));
  EXPECT_EQ(o->parts.channels, (std::vector<std::string>{"10"}));
}

TEST(ParseOptions, RejectsWhatItDoesNotKnow) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--score"}, "--score needs a file name"},
      {{"--export", ""}, "--export needs a file name"},
      {{"--export="}, "--export needs a file name"},
      {{"-o"}, "--export needs a file name"},
      {{"--export", "--score"},
       "--export needs a file name, not the option '--score' (a file of that name: ./--score)"},
      {{"-o", "-h"}, "--export needs a file name, not the option '-h' (a file of that name: ./-h)"},
      {{"--score", "a", "--score", "b"}, "--score given twice"},
      {{"-o", "a", "--export=b"}, "--export given twice"},
      {{"--help=yes"}, "--help takes no value"},
      {{"-Vh"}, "--version takes no value"},
      {{"-x"}, "unknown argument '-x'"},
      {{"--scores=a"}, "unknown argument '--scores=a'; did you mean '--score'?"},
      {{"-"}, "unknown argument '-'"},
      {{"song.bin"}, "unknown argument 'song.bin'; did you mean '--score song.bin'?"},
      {{"--score", "a.bin", "b.bin"}, "unknown argument 'b.bin'"},
      {{"--channel", "0"}, "--channel takes channels from 1 to 16, not '0'"},
      {{"--track"}, "--track needs tracks, by number or name"},
      {{"--track", "-o"}, "--track needs tracks, by number or name"},
      {{"--tracks=1"}, "unknown argument '--tracks=1'; did you mean '--track'?"},
  };
  // Each row must both fail and yield exactly this message, so any change of wording in
  // ParseOptions or AddPartList shows up here.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace zelvanor
