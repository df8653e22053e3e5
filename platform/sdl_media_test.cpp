// The SDL player against SDL's disk audio driver, which consumes sound at
// the pace of a real device and writes exactly what it was handed to a file.
#include "platform/sdl_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/wav.h"
#include "app/wav_file.h"
#include "platform/sdl_platform.h"
#include "tests/support.h"

namespace zelvanor {
namespace {

namespace fs = std::filesystem;

using test::ReadFileBytes;

// Whether this process holds `path` open.
bool HeldOpen(const fs::path& path) {
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec) == path) return true;
  }
  return false;
}

class SdlMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILE", device.string());
    session = std::make_unique<SdlSession>();
  }
  void TearDown() override { session.reset(); }

  // A WAV file of `frames` distinct frames, written the program's way.
  fs::path MakeWav(int frames) {
    for (int i = 0; i < frames; ++i) {
      stereo.push_back({static_cast<int16_t>(i % 30000 - 15000), static_cast<int16_t>(-i % 20000)});
    }
    const fs::path path = dir / "piece.wav";
    ExportWav(path, stereo);
    return path;
  }

  test::ScratchDir scratch;
  test::ScopedEnv env;
  const fs::path dir = scratch.path();
  const fs::path device = dir / "device.raw";
  std::vector<StereoSample> stereo;
  std::unique_ptr<SdlSession> session;
};

TEST(HeardFrames, MovesByTheClockBetweenBurstsButNeverPastWhatWasHandedOver) {
  constexpr uint64_t kLag = 5434, kTotal = 100000;
  struct Case {
    uint64_t handed;
    double since;
    uint64_t heard;
  } cases[] = {
      {0, 0.0, 0},                   // nothing yet
      {4096, 0.0, 0},                // all of it still in the server
      {20000, 0.0, 20000 - kLag},    // just handed: the server holds the lag
      {20000, 0.05, 20000 - 3229},   // 2205 frames played since
      {20000, 1.0, 20000},           // a stalled server: no further than handed
      {20000, -0.01, 20000 - kLag},  // a clock read before the burst's
      {kTotal, 0.0, kTotal - kLag},  // the last frame handed: not the end yet
      {kTotal + kLag, 0.0, kTotal},  // pushed through by silence: the end
      {kTotal, 0.2, kTotal},         // or played out by the clock
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeardFrames(c.handed, kLag, c.since, 44100, kTotal), c.heard)
        << c.handed << " handed " << c.since << " s ago";
  }
  EXPECT_EQ(HeardFrames(5000, 0, 0.3, 44100, kTotal), 5000u);  // no lag: what was handed
}

TEST_F(SdlMediaTest, PlaysTheFileFramesExactlyAndThePositionStopsAtTheEnd) {
  constexpr int kFrames = 13230;  // 0.3 s
  const fs::path wav = MakeWav(kFrames);
  SdlMedia media;
  media.Start(wav);
  EXPECT_FALSE(HeldOpen(wav));  // read whole: the file may go at any time

  // Poll as the run sequence does, every 50 ms, until two readings agree.
  std::vector<double> readings = {media.CurrentPosition()};
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    readings.push_back(media.CurrentPosition());
    if (readings.back() == readings[readings.size() - 2] && readings.back() > 0) break;
  }
  for (size_t i = 1; i + 1 < readings.size(); ++i) {
    EXPECT_GT(readings[i], readings[i - 1]) << "the position stood still at poll " << i;
  }
  EXPECT_EQ(readings.back(), static_cast<double>(kFrames) / 44100);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(media.CurrentPosition(), readings.back());
  media.Stop();

  // The device got the frames, then silence until it was closed. Before
  // them it may have got a buffer of silence: SDL feeds a device silence
  // until it is unpaused, right after it is opened.
  const std::vector<uint8_t> got = ReadFileBytes(device);
  const std::vector<uint8_t> wavBytes = ReadFileBytes(wav);
  const std::vector<uint8_t> frames(wavBytes.begin() + kWavHeaderBytes, wavBytes.end());
  const auto silent = [](auto from, auto to) {
    return std::all_of(from, to, [](uint8_t b) { return b == 0; });
  };
  bool found = false;
  for (size_t lead = 0; lead <= 2 * 4096 && !found; lead += 4096) {
    found = got.size() >= lead + frames.size() && silent(got.begin(), got.begin() + lead) &&
            std::equal(frames.begin(), frames.end(), got.begin() + lead) &&
            silent(got.begin() + lead + frames.size(), got.end());
  }
  EXPECT_TRUE(found) << "the device did not get exactly the file's frames";
  EXPECT_FALSE(HeldOpen(device));
  media.Stop();  // twice is harmless
}

TEST_F(SdlMediaTest, StopEndsPlaybackAtOnce) {
  const fs::path wav = MakeWav(441000);  // 10 s
  SdlMedia media;
  media.Start(wav);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double position = media.CurrentPosition();
  EXPECT_GT(position, 0.0);
  EXPECT_LT(position, 1.0);
  media.Stop();
  const auto played = fs::file_size(device);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(fs::file_size(device), played);  // nothing more is written
  EXPECT_LT(played, 441000u * 4);
}

TEST_F(SdlMediaTest, AFileThatCannotBePlayedIsAnErrorNamingIt) {
  const fs::path text = dir / "notes.wav";
  std::ofstream(text) << "not a wave file\n";
  for (const fs::path& path : {text, dir / "missing.wav"}) {
    SdlMedia media;
    try {
      media.Start(path);
      ADD_FAILURE() << path << " was accepted";
    } catch (const NoAudioDevice&) {
      ADD_FAILURE() << "blamed the device for " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("cannot play " + path.string() + ": "),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(media.CurrentPosition(), 0.0);
    media.Stop();
  }
}

TEST_F(SdlMediaTest, NoDeviceIsItsOwnError) {
  const fs::path wav = MakeWav(100);
  env.Set("SDL_AUDIODRIVER", "no-such-driver");
  EXPECT_THROW(CheckAudioDevice(), NoAudioDevice);
  SdlMedia media;
  EXPECT_THROW(media.Start(wav), NoAudioDevice);
  env.Set("SDL_AUDIODRIVER", "disk");
  EXPECT_NO_THROW(CheckAudioDevice());
}

}  // namespace
}  // namespace zelvanor
