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
  void Stop() override { ++stops; }

  std::vector<double> positions;
  size_t reads = 0;
  int starts = 0;
  int stops = 0;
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

TEST(DSIsFinished, ReportsTheEndWhenTwoSuccessiveReadingsAreEqual) {
  struct Case {
    const char* name;
    std::vector<double> readings;
    std::vector<bool> finished;
  };
  const Case cases[] = {
      // The previous reading starts at 0: a position that has not moved by
      // the first poll is already the end.
      {"first reading 0", {0.0}, {true}},
      // The end position is new at its first reading; the next one equals it.
      {"reaching the end", {1.25, 2.5, 2.75, 2.75}, {false, false, false, true}},
      {"end read at once", {54.1, 54.1}, {false, true}},
      // Any stall counts, also in the middle of the file.
      {"stall in the middle", {1.0, 1.0}, {false, true}},
      // Equal means bit for bit: the smallest step is progress.
      {"tiny step", {1.0, 1.0000000000000002, 1.0000000000000002}, {false, false, true}},
  };
  for (const Case& c : cases) {
    DS ds;
    ScriptedService service;
    service.positions = c.readings;
    DSPlay(ds, service, "piece.wav");
    std::vector<bool> got;
    for (size_t i = 0; i < c.readings.size(); ++i) got.push_back(DSIsFinished(ds));
    EXPECT_EQ(got, c.finished) << c.name;
  }
}

TEST(DSIsFinished, TheEndReadingDoesNotBecomeThePreviousOne) {
  // Once the end is reported, DSLastPos keeps its value: a later equal
  // reading is the end again, also after a stop and a new start.
  DS ds;
  ScriptedService service;
  service.positions = {3.0, 3.0, 3.0, 3.0};
  DSPlay(ds, service, "piece.wav");
  EXPECT_FALSE(DSIsFinished(ds));
  EXPECT_TRUE(DSIsFinished(ds));
  EXPECT_TRUE(DSIsFinished(ds));
  EXPECT_EQ(ds.DSLastPos, 3.0);
  DSStop(ds);
  DSPlay(ds, service, "piece.wav");
  EXPECT_TRUE(DSIsFinished(ds));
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
