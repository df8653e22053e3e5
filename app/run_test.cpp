#include "app/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/score_bytes.h"
#include "tests/support.h"

namespace zelvanor {
namespace {

namespace fs = std::filesystem;

// A short score: 22050 samples, so the render loop has 22 check points.
constexpr int kCheckPoints = 22;
const Song kScore = SongOf(test::ScoreBytes({{0, 17, PluckParam(3, 7)}}));

// Everything the run does on the platform, in order, as short words.
using Log = std::vector<std::string>;

// A user request, handled by the window's handlers inside a message step, or
// a stop signal (Ctrl-C) that arrives while the step handles the messages.
enum class Request { Escape, Close, Signal };

class FakeWindow : public Window {
 public:
  FakeWindow(Log& log, bool& running) : log_(log), running_(running) {}
  void Show() override { log_.push_back("show"); }
  void Unload() override {
    int16_t cancel = 0;
    QueryUnload(running_, cancel);
    log_.push_back(cancel ? "unload refused" : "unload");
  }
  void HandleMessages() override {
    log_.push_back("msg");
    for (Request r : requests[++handled]) {
      if (r == Request::Escape) {
        KeyDown(running_, kEscapeKey);
      } else if (r == Request::Signal) {
        signalled = true;
      } else {
        int16_t cancel = 0;
        QueryUnload(running_, cancel);
        log_.push_back(cancel ? "close refused" : "closed");
      }
    }
  }
  float ClientWidth() override { return 318.0f; }
  void SetBarWidth(float width) override {
    log_.push_back("bar");
    widths.push_back(width);
  }

  std::map<int, std::vector<Request>> requests;  // by 1-based number of the message step
  int handled = 0;
  bool signalled = false;  // stays raised, like the stop signals' count
  std::vector<float> widths;

 private:
  Log& log_;
  bool& running_;
};

// Plays nothing; reads positions from a script, the last one repeating.
class FakeMedia : public MediaService {
 public:
  explicit FakeMedia(Log& log) : log_(log) {}
  void Start(const std::string& path) override {
    log_.push_back("play");
    if (failStart) throw std::runtime_error("cannot play " + path);
    played = path;
    sizeAtStart = fs::file_size(path);
  }
  double CurrentPosition() override {
    log_.push_back("pos");
    const double p = positions.empty() ? 0.0 : positions.front();
    if (positions.size() > 1) positions.erase(positions.begin());
    return p;
  }
  double Duration() override { return 4.0; }
  void Stop() override {
    log_.push_back("stop");
    fileAtStop = fs::exists(played);
  }

  std::vector<double> positions = {1.0, 2.0, 3.0, 4.0};
  bool failStart = false;
  std::string played;
  uintmax_t sizeAtStart = 0;
  bool fileAtStop = false;

 private:
  Log& log_;
};

class PlaySongTest : public ::testing::Test {
 protected:
  PlaySongTest() { env.Set("temp", dir.string()); }

  // Runs the Load handler, as the toolkit would at start.
  void Run() {
    Platform platform{window,
                      media,
                      [this](int ms) {
                        log.push_back("sleep " + std::to_string(ms));
                        clockMs += ms;
                      },
                      [this](const std::string* path) {
                        log.push_back(path ? "file made" : "file gone");
                        if (path) {
                          madePath = *path;
                          existedWhenAnnounced = fs::exists(*path);
                        }
                      },
                      [this] {
                        if (logPolls) log.push_back("stop?");
                        return window.signalled;
                      },
                      [this] { return clockMs / 1000.0; }};
    Form1Load(m, kScore, platform);
  }

  bool DirEmpty() const { return fs::is_empty(dir); }

  // The log after the render loop's last bar update.
  Log AfterRender() const {
    const auto lastBar = std::find(log.rbegin(), log.rend(), "bar");
    return Log(lastBar.base(), log.end());
  }

  test::ScratchDir scratch;
  const fs::path dir = scratch.path();
  test::ScopedEnv env;
  Log log;
  MainState m;
  FakeWindow window{log, m.Running};
  FakeMedia media{log};
  std::string madePath;
  bool existedWhenAnnounced = false;
  bool logPolls = false;
  long clockMs = 0;  // moved by the sleeps alone
};

// Message steps counted from the Load handler's own one (1).
constexpr int kLoadStep = 1;
constexpr int RenderCheckPoint(int k) { return 1 + k; }  // k = 1..22
constexpr int kStep9 = 1 + kCheckPoints + 1;
constexpr int kStep11 = kStep9 + 1;
constexpr int kStep13 = kStep9 + 2;
constexpr int PollIteration(int i) { return kStep13 + i; }  // i = 1, 2, ...

// The log of a run without a stop request.
Log WholeRunLog() {
  Log l = {"show", "msg"};
  for (int k = 0; k < kCheckPoints; ++k) l.insert(l.end(), {"msg", "bar"});
  l.insert(l.end(),
           {"file made", "sleep 50", "msg", "sleep 50", "msg", "play", "msg", "sleep 3000"});
  // Positions 1, 2, 3, 4: the fourth poll reads the file's length.
  for (int i = 0; i < 4; ++i) l.insert(l.end(), {"msg", "sleep 50", "pos"});
  l.insert(l.end(), {"stop", "sleep 50", "file gone", "unload"});
  return l;
}

// An excerpt: the whole piece is rendered, with the bar as for the whole,
// and only the excerpt's frames are written and played.
TEST_F(PlaySongTest, AnExcerptRendersTheWholeAndPlaysItsOwnFrames) {
  m.excerpt = SampleRange{1000, 5000};
  Run();
  EXPECT_EQ(media.sizeAtStart, 44u + 4000u * 4u);
  ASSERT_EQ(window.widths.size(), static_cast<size_t>(kCheckPoints));
  EXPECT_EQ(window.widths.back(), static_cast<float>(21504.0 / 22050 * 318.0));
  EXPECT_TRUE(DirEmpty());
  // The run gives its buffers back once the file holds them: the excerpt's
  // frames, of a performance as long.
  SongBuffers whole;
  whole.StereoBuf.resize(22050);
  const std::span<const StereoSample> frames = FramesToWrite(whole, m.excerpt);
  EXPECT_EQ(frames.data(), whole.StereoBuf.data() + 1000);
  EXPECT_EQ(frames.size(), 4000u);
}

TEST_F(PlaySongTest, AFullRunTakesEveryStepInOrderAndDeletesTheFile) {
  Run();
  EXPECT_EQ(log, WholeRunLog());

  EXPECT_FALSE(m.Running);
  EXPECT_TRUE(existedWhenAnnounced);
  EXPECT_EQ(media.played, madePath);
  EXPECT_EQ(fs::path(media.played).parent_path(), dir);
  EXPECT_EQ(media.sizeAtStart, 44u + 22050u * 4u);  // complete and closed before playback
  EXPECT_TRUE(media.fileAtStop);                    // deleted only after the stop
  EXPECT_TRUE(DirEmpty());
  // The samples are given back once the file holds them.
  EXPECT_EQ(m.buffers.MonoBuf.capacity(), 0u);
  EXPECT_EQ(m.buffers.StereoBuf.capacity(), 0u);
  ASSERT_EQ(window.widths.size(), static_cast<size_t>(kCheckPoints));
  EXPECT_EQ(window.widths[0], 0.0f);
  EXPECT_EQ(window.widths.back(), static_cast<float>(21504.0 / 22050 * 318.0));
}

// Where a stop takes effect, for Escape and for a close request alike.
struct StopCase {
  const char* name;
  int step;  // the message step that handles the request
  Log afterRender;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
const char* RequestName(Request r) {
  return r == Request::Escape ? "Escape" : r == Request::Close ? "Close" : "Signal";
}
void PrintTo(Request r, std::ostream* os) { *os << RequestName(r); }

const Log kNoIteration = {"file made", "sleep 50",   "msg",  "sleep 50", "msg",       "play",
                          "msg",       "sleep 3000", "stop", "sleep 50", "file gone", "unload"};
Log StoppedInIteration(int i) {
  Log l = {"file made", "sleep 50", "msg", "sleep 50", "msg", "play", "msg", "sleep 3000"};
  for (int k = 0; k < i; ++k) l.insert(l.end(), {"msg", "sleep 50", "pos"});
  l.insert(l.end(), {"stop", "sleep 50", "file gone", "unload"});
  return l;
}

class StopTable : public PlaySongTest,
                  public ::testing::WithParamInterface<std::tuple<StopCase, Request>> {};

TEST_P(StopTable, TakesEffectWhereTheRunSequenceSays) {
  const auto& [c, request] = GetParam();
  window.requests[c.step] = {request};
  Run();
  Log after = AfterRender();
  std::erase(after, "close refused");
  EXPECT_EQ(after, c.afterRender);
  EXPECT_FALSE(m.Running);
  EXPECT_TRUE(DirEmpty());
  const bool closeRefused = std::count(log.begin(), log.end(), "close refused") == 1;
  EXPECT_EQ(closeRefused, request == Request::Close && c.step != kLoadStep);
}

// Stop signals are asked for in one place: at the end of every message step
// of the run, after the window's own messages.
TEST_F(PlaySongTest, EveryMessageStepOfTheRunAsksForAStopSignal) {
  logPolls = true;
  Run();
  Log expected = WholeRunLog();
  // The Load handler's step comes before the run: a stop there would have no
  // lasting effect, and a signal stays raised for the run's first step.
  for (auto it = expected.begin() + 2; it != expected.end(); ++it) {
    if (*it == "msg") it = expected.insert(it + 1, "stop?");
  }
  EXPECT_EQ(log, expected);
}

TEST_F(PlaySongTest, AStopSignalBeforeTheRunStopsItsFirstCheckPoint) {
  // Unlike Escape (see the table), a signal stays raised: the run that the
  // Load handler then starts stops at its first check point.
  window.requests[kLoadStep] = {Request::Signal};
  Run();
  EXPECT_EQ(log, (Log{"show", "msg", "msg", "bar", "unload"}));
  EXPECT_TRUE(madePath.empty());
}

const Log kWholeRun = StoppedInIteration(4);

INSTANTIATE_TEST_SUITE_P(
    RunSequence, StopTable,
    ::testing::Combine(
        ::testing::Values(
            // Before PlaySong sets Running: Escape has no lasting effect, and
            // a close attempt is not refused (the window may go; the run stays).
            StopCase{"LoadHandlersStep", kLoadStep, kWholeRun},
            StopCase{"SecondRenderCheckPoint", RenderCheckPoint(2), {"unload"}},
            StopCase{"LastRenderCheckPoint", RenderCheckPoint(kCheckPoints), {"unload"}},
            StopCase{"Step9", kStep9, kNoIteration}, StopCase{"Step11", kStep11, kNoIteration},
            StopCase{"Step13", kStep13, kNoIteration},
            StopCase{"FirstPoll", PollIteration(1), StoppedInIteration(1)},
            StopCase{"ThirdPoll", PollIteration(3), StoppedInIteration(3)}),
        ::testing::Values(Request::Escape, Request::Close)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + RequestName(std::get<1>(info.param));
    });

// A stop signal takes effect where Escape does, from the run's first step on.
INSTANTIATE_TEST_SUITE_P(
    StopSignal, StopTable,
    ::testing::Combine(
        ::testing::Values(
            StopCase{"SecondRenderCheckPoint", RenderCheckPoint(2), {"unload"}},
            StopCase{"LastRenderCheckPoint", RenderCheckPoint(kCheckPoints), {"unload"}},
            StopCase{"Step9", kStep9, kNoIteration}, StopCase{"Step13", kStep13, kNoIteration},
            StopCase{"FirstPoll", PollIteration(1), StoppedInIteration(1)},
            StopCase{"ThirdPoll", PollIteration(3), StoppedInIteration(3)}),
        ::testing::Values(Request::Signal)),
    [](const auto& info) { return std::string(std::get<0>(info.param).name); });

TEST_F(PlaySongTest, AStopInTheRenderLoopCreatesNoFileAndPlaysNothing) {
  window.requests[RenderCheckPoint(5)] = {Request::Escape};
  Run();
  // The bar is still set at the stopping check point, then the run returns.
  Log expected = {"show", "msg"};
  for (int k = 0; k < 5; ++k) expected.insert(expected.end(), {"msg", "bar"});
  expected.push_back("unload");
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(madePath.empty());
  EXPECT_TRUE(media.played.empty());
}

TEST_F(PlaySongTest, EndReportedAtTheFirstPollGivesExactlyOneIteration) {
  media.positions = {4.0};  // the whole file has played by the first poll
  Run();
  EXPECT_EQ(AfterRender(), StoppedInIteration(1));
}

// A position standing still before the end is a stall: waited for while it
// lasts less than 5 s, a lost sound device once it lasts that long.
TEST_F(PlaySongTest, AStallBeforeTheEndIsWaitedFor) {
  media.positions = {1.0, 2.0};
  media.positions.insert(media.positions.end(), 60, 2.5);  // 3 s
  media.positions.insert(media.positions.end(), {3.0, 4.0});
  Run();
  EXPECT_EQ(AfterRender(), StoppedInIteration(2 + 60 + 2));
  EXPECT_TRUE(DirEmpty());
}

TEST_F(PlaySongTest, AStallOfFiveSecondsIsALostDeviceAndDeletesTheFile) {
  media.positions = {1.0};
  try {
    Run();
    ADD_FAILURE() << "the run went on";
  } catch (const NoAudioDevice& e) {
    EXPECT_STREQ(e.what(), "the sound device was lost during playback");
  }
  // The first poll saw 1.0, 3050 ms after playback began; 5 s later, the 101st.
  Log expected = StoppedInIteration(101);
  expected.erase(expected.end() - 3, expected.end());  // no pause, the file goes at once
  expected.push_back("file gone");
  EXPECT_EQ(AfterRender(), expected);
  EXPECT_FALSE(m.Running);
  EXPECT_TRUE(DirEmpty());
}

TEST_F(PlaySongTest, TwoCloseRequestsInOneStepStopTheRunAndLetTheWindowGo) {
  // The first is refused and clears Running, so the second is let through;
  // the run still winds down as for one request and deletes its file.
  window.requests[kStep13] = {Request::Close, Request::Close};
  Run();
  Log after = AfterRender();
  const auto closes = std::find(after.begin(), after.end(), "close refused");
  ASSERT_NE(closes, after.end());
  EXPECT_EQ(*std::next(closes), "closed");
  after.erase(closes, closes + 2);
  EXPECT_EQ(after, kNoIteration);
  EXPECT_TRUE(DirEmpty());
}

TEST_F(PlaySongTest, AFailingPlayerStillDeletesTheFile) {
  media.failStart = true;
  EXPECT_THROW(Run(), std::runtime_error);
  EXPECT_FALSE(m.Running);
  EXPECT_EQ(log.back(), "file gone");
  EXPECT_TRUE(DirEmpty());
}

TEST_F(PlaySongTest, AFailingPositionStopsThePlayerAndDeletesTheFile) {
  class Broken : public FakeMedia {
   public:
    using FakeMedia::FakeMedia;
    double CurrentPosition() override { throw std::runtime_error("position lost"); }
  } broken{log};
  Platform platform{window, broken, [](int) {}};
  EXPECT_THROW(PlaySong(m, kScore, platform), std::runtime_error);
  EXPECT_FALSE(m.Running);
  EXPECT_EQ(log.back(), "stop");
  EXPECT_TRUE(DirEmpty());
}

TEST(Handlers, EscapeClearsRunningAndOtherKeysDoNothing) {
  struct Case {
    int16_t key;
    bool runningAfter;
  };
  for (const Case c : {Case{27, false}, Case{13, true}, Case{0, true}, Case{65, true},
                       Case{27 + 256, true}, Case{-27, true}}) {
    bool running = true;
    KeyDown(running, c.key);
    EXPECT_EQ(running, c.runningAfter) << c.key;
  }
  bool running = true;
  KeyDown(running, kEscapeKey);  // held down: repeats change nothing more
  KeyDown(running, kEscapeKey);
  EXPECT_FALSE(running);
}

TEST(Handlers, CloseIsRefusedOnlyWhileRunning) {
  bool running = true;
  int16_t cancel = 0;
  QueryUnload(running, cancel);
  EXPECT_EQ(cancel, 1);
  EXPECT_FALSE(running);
  cancel = 0;
  QueryUnload(running, cancel);
  EXPECT_EQ(cancel, 0);
  EXPECT_FALSE(running);
}

}  // namespace
}  // namespace zelvanor
