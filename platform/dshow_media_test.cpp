// Playback through DirectShow, run with a sound device (under wine, a null
// ALSA device that plays in real time).
#include "platform/dshow_media.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/wav_file.h"

namespace zelvanor {
namespace {

namespace fs = std::filesystem;

// A WAV file of `frames` quiet frames in the temporary directory.
std::string QuietWav(int frames) {
  TempWav file = CreateTempWav();
  // The frames are constant non-zero values. The file stays on disk for the test to delete.
  WriteWav(file, std::vector<StereoSample>(frames, StereoSample{100, -100}));
  return file.path;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(DShowMedia, PlaysToTheEndOfTheFile) {
  // 22050 frames at 44100 Hz last 0.5 s, which is the length checked below.
  const std::string path = QuietWav(44100 / 2);
  DShowMedia media;
  DS ds;
  // A fresh DS reports finished before anything has played.
  EXPECT_TRUE(DSIsFinished(ds)) << "nothing playing yet";
  const auto start = std::chrono::steady_clock::now();
  DSPlay(ds, media, path);
  EXPECT_NEAR(ds.DSLength, 0.5, 1e-9) << "the graph's duration is the file's";
  SleepMs(200);
  EXPECT_FALSE(DSIsFinished(ds)) << "the position has moved on from 0";
  EXPECT_GT(ds.DSCurPos, 0.0);
  do {
    // The loop gives up five seconds after the start, so a missing end notification fails the test
    // instead of hanging it.
    SleepMs(50);  // the run sequence's poll interval
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "the end of the file was never reported";
  } while (!DSIsFinished(ds));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The 0.05 s below the file's length is slack for timing.
  EXPECT_GE(seconds, 0.45) << "played in real time";
  EXPECT_NEAR(ds.DSCurPos, 0.5, 0.1) << "the position has reached the end of the file";
  DSStop(ds);
  EXPECT_TRUE(DSIsFinished(ds));
  // A second stop must not throw.
  DSStop(ds);  // again: nothing to do
  // Deletion succeeds only if the released graph no longer holds the file open.
  EXPECT_NO_THROW(DeleteWav(path)) << "the graph has let go of the file";
  EXPECT_FALSE(fs::exists(path));
}

TEST(DShowMedia, StopEndsPlaybackEarly) {
  // Five seconds is long enough that a 300 ms sleep lands well inside the file.
  const std::string path = QuietWav(44100 * 5);
  DShowMedia media;
  media.Start(path);
  SleepMs(300);
  const double reached = media.CurrentPosition();
  EXPECT_GT(reached, 0.0);
  EXPECT_LT(reached, 2.0);
  media.Stop();
  // Stop releases the position interface, so CurrentPosition falls back to 0.
  EXPECT_EQ(media.CurrentPosition(), 0.0) << "no graph left";
  DeleteWav(path);
  EXPECT_FALSE(fs::exists(path));
}

TEST(DShowMedia, FilesThatCannotBePlayedAreErrorsThatNameThem) {
  DShowMedia media;
  const std::string missing = (fs::temp_directory_path() / "zelvanor-missing.wav").string();
  const std::string garbage = (fs::temp_directory_path() / "zelvanor-garbage.wav").string();
  // Writes 5000 identical bytes that DirectShow cannot render as sound.
  std::ofstream(garbage, std::ios::binary) << std::string(5000, '\x7f');
  for (const std::string& path : {missing, garbage}) {
    try {
      media.Start(path);
      ADD_FAILURE() << "played " << path;
    } catch (const std::runtime_error& e) {
      // Start reports a RenderFile failure as "cannot play", followed by the path and a
      // description.
      EXPECT_NE(std::string(e.what()).find("cannot play " + path + ": "), std::string::npos)
          << e.what();
      // Failure HRESULTs have their top bit set, so the formatted code starts with 8.
      EXPECT_NE(std::string(e.what()).find("(HRESULT 0x8"), std::string::npos) << e.what();
    }
    // Start released the half-built graph before throwing.
    EXPECT_EQ(media.CurrentPosition(), 0.0) << "nothing is left half-built";
  }
  fs::remove(garbage);
  EXPECT_FALSE(fs::exists(garbage)) << "the failed graph has let go of the file";
}

}  // namespace
}  // namespace zelvanor
