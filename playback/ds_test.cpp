#include "playback/ds.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zelvanor {
namespace {

// Reads positions from a script and counts the calls it gets.
class ScriptedService : public MediaService {
 public:
  void Start(const std::string& path) override {
    if (path == "unplayable") throw std::runtime_error("cannot play " + path);
    ++starts;
  }
  double CurrentPosition() override { return positions.at(reads++); }
  double Duration() override { return length; }
  bool Ended() override { return reads > 0 && reads - 1 < ended.size() && ended[reads - 1]; }
  NoAudioDevice DeviceLost() const override { return NoAudioDevice("lost"); }
  void Stop() override { ++stops; }

  std::vector<double> positions;
  std::vector<bool> ended;  // what the player says after each reading
  double length = 54.1;
  size_t reads = 0;
  int starts = 0;
  int stops = 0;
};

// A player polled every 50 ms on a clock of the test's own.
struct Polled {
  Polled() {
    ds.DSClock = [this] { return ms / 1000.0; };
  }
  bool Poll() {
    ms += 50;
    return DSIsFinished(ds);
  }
  long ms = 100000;
  DS ds;
  ScriptedService service;
};

TEST(DSIsFinished, IsTrueWithoutPlaybackAndDSStopThenDoesNothing) {
  DS ds;
  ScriptedService service;
  EXPECT_TRUE(DSIsFinished(ds));
  DSStop(ds);
  EXPECT_EQ(service.stops, 0);

  DSPlay(ds, service, "piece.wav");
  service.positions = {0.5};
  EXPECT_FALSE(DSIsFinished(ds));
  DSStop(ds);
  EXPECT_EQ(service.stops, 1);
  EXPECT_TRUE(DSIsFinished(ds));
  EXPECT_EQ(service.reads, 1u);  // no reading without playback
  DSStop(ds);
  EXPECT_EQ(service.stops, 1);
}

TEST(DSIsFinished, ReportsTheEndAtTheFilesLengthOrWhenThePlayerSaysSo) {
  struct Case {
    const char* name;
    double length;
    std::vector<double> readings;
    std::vector<bool> ended;
    std::vector<bool> finished;
  };
  const Case cases[] = {
      {"reaching the end", 2.75, {1.25, 2.5, 2.75}, {}, {false, false, true}},
      {"end read at once", 54.1, {54.1}, {}, {true}},
      {"past the end", 2.0, {1.5, 2.0000000000000004}, {}, {false, true}},
      // A position that has not moved by the first poll is no end...
      {"first reading 0", 2.0, {0.0, 0.0, 0.5}, {}, {false, false, false}},
      // ...nor is one that stands still for a few polls in the middle.
      {"stall in the middle",
       2.0,
       {1.0, 1.0, 1.0, 1.0, 1.5, 2.0},
       {},
       {false, false, false, false, false, true}},
      // A player that has finished may stand a little short of its length.
      {"the player says so", 2.0, {1.0, 1.96, 1.96}, {false, false, true}, {false, false, true}},
  };
  for (const Case& c : cases) {
    Polled p;
    p.service.positions = c.readings;
    p.service.ended = c.ended;
    p.service.length = c.length;
    DSPlay(p.ds, p.service, "piece.wav");
    std::vector<bool> got;
    for (size_t i = 0; i < c.readings.size(); ++i) got.push_back(p.Poll());
    EXPECT_EQ(got, c.finished) << c.name;
  }
}

TEST(DSIsFinished, APositionStandingStillForFiveSecondsIsALostDevice) {
  // Counted from the start of playback, or from the last move: 99 polls of
  // 50 ms after it wait, the 100th (5 s) gives up.
  struct Case {
    std::vector<double> moves;  // readings before the position sticks
    double stuck;
    int waits;  // polls that report playback going on
  };
  for (const Case& c :
       {Case{{}, 0.0, 99}, Case{{1.5}, 2.0, 101}, Case{{1.0, 1.0, 1.0, 1.5}, 1.5, 103}}) {
    Polled p;
    p.service.positions = c.moves;
    p.service.positions.insert(p.service.positions.end(), 101, c.stuck);
    DSPlay(p.ds, p.service, "piece.wav");
    for (int i = 0; i < c.waits; ++i) ASSERT_FALSE(p.Poll()) << c.stuck << ", poll " << i;
    EXPECT_THROW(p.Poll(), NoAudioDevice) << c.stuck;
  }
}

TEST(DSPlay, AFileThatCannotBePlayedLeavesNoPlayback) {
  DS ds;
  ScriptedService service;
  EXPECT_THROW(DSPlay(ds, service, "unplayable"), std::runtime_error);
  EXPECT_EQ(ds.DSMedia, nullptr);
  EXPECT_TRUE(DSIsFinished(ds));
  DSStop(ds);
  EXPECT_EQ(service.stops, 0);
}

}  // namespace
}  // namespace zelvanor
