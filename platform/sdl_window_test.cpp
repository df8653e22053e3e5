// Form1 on SDL's dummy video driver, which draws into memory: the window's
// properties, what it draws, and which events reach which handler.
#include "platform/sdl_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sdl_platform.h"
#include "tests/support.h"

namespace zelvanor {
namespace {

class SdlWindowTest : public ::testing::Test {
 protected:
  // With SDL_VIDEODRIVER set, DisplayNamed is true and SDL's dummy driver can create the window
  // without a real display.
  void SetUp() override {
    env.Set("SDL_VIDEODRIVER", "dummy");
    session = std::make_unique<SdlSession>();
    window = OpenSdlWindow(running, whyNot);
    ASSERT_TRUE(window) << whyNot;
    window->Show();
    Drain();
  }
  void TearDown() override {
    window.reset();
    session.reset();
  }

  // Lets the window take the events SDL made by itself, without handlers.
  void Drain() {
    SDL_PumpEvents();
    // Events that Show made are thrown away unhandled, so each test sees only the events it pushes
    // itself.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  SDL_Color PixelAt(int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(window->Handle());
    // The read assumes 4 bytes a pixel; a row starts at y * pitch bytes from the top of the
    // surface.
    EXPECT_EQ(s->format->BytesPerPixel, 4);
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    SDL_Color c{0, 0, 0, 255};
    SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[x], s->format, &c.r, &c.g, &c.b);
    return c;
  }
  bool IsGreen(int x, int y) {
    const SDL_Color c = PixelAt(x, y);
    return c.r == 0 && c.g == 192 && c.b == 0;
  }
  // Columns of bar-green from the left edge, on row y.
  int GreenRun(int y) {
    int x = 0;
    while (x < kClientWidth && IsGreen(x, y)) ++x;
    return x;
  }

  void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }
  void PushClose() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    // The ID has to match the window's, or HandleMessages drops the event.
    e.window.windowID = SDL_GetWindowID(window->Handle());
    SDL_PushEvent(&e);
  }

  test::ScopedEnv env;
  bool running = true;
  std::string whyNot;
  std::unique_ptr<SdlSession> session;
  std::unique_ptr<SdlWindow> window;
};

TEST_F(SdlWindowTest, HasTheCaptionAndTheFixedClientArea) {
  SDL_Window* w = window->Handle();
  EXPECT_STREQ(SDL_GetWindowTitle(w), "\"Zelvanor\" by Tobrenk");
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  EXPECT_EQ(width, 318);
  EXPECT_EQ(height, 29);
  EXPECT_EQ(window->ClientWidth(), 318.0f);
  const Uint32 flags = SDL_GetWindowFlags(w);
  EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_TRUE(flags & SDL_WINDOW_SKIP_TASKBAR);
  EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
}

TEST_F(SdlWindowTest, DrawsTheGreenBarOnDialogGrey) {
  // At start the bar is 2 pixels wide, from row 4 to row 24.
  EXPECT_EQ(GreenRun(14), 2);
  for (int y : {4, 24}) EXPECT_TRUE(IsGreen(0, y)) << y;
  for (int y : {3, 25}) EXPECT_FALSE(IsGreen(0, y)) << y;
  const SDL_Color grey = PixelAt(200, 14);
  EXPECT_EQ(grey.r, kDialogGrey.r);
  EXPECT_EQ(grey.g, kDialogGrey.g);
  EXPECT_EQ(grey.b, kDialogGrey.b);

  window->SetBarWidth(100.7f);
  // A fractional width is cut down: 100.7 draws 100 columns.
  EXPECT_EQ(GreenRun(14), 100);
  window->SetBarWidth(0.0f);
  EXPECT_EQ(GreenRun(14), 0);
  // 2385920 / 2386050 * 318 comes to about 317.98, which draws 317 columns, so the bar is not yet
  // full just before the end.
  window->SetBarWidth(static_cast<float>(2385920.0 / 2386050 * 318.0));
  EXPECT_EQ(GreenRun(14), 317);
}

TEST_F(SdlWindowTest, HandlersRunOnlyInsideTheMessageStep) {
  PushKey(SDLK_ESCAPE);
  SDL_PumpEvents();
  // A pushed event waits in the queue; neither pumping nor SetBarWidth runs the handlers.
  EXPECT_TRUE(running);  // queued, not handled
  window->SetBarWidth(50.0f);
  EXPECT_TRUE(running);
  window->HandleMessages();
  // Escape reaches KeyDown, which clears running.
  EXPECT_FALSE(running);
}

TEST_F(SdlWindowTest, OnlyEscapeStops) {
  for (SDL_Keycode key : {SDLK_RETURN, SDLK_SPACE, SDLK_q, SDLK_F4, SDLK_LSHIFT}) {
    PushKey(key);
    window->HandleMessages();
    EXPECT_TRUE(running) << SDL_GetKeyName(key);
  }
  EXPECT_EQ(VirtualKeyOf(SDLK_ESCAPE), 27);
}

TEST_F(SdlWindowTest, ACloseRequestIsRefusedWhileRunningAndThenLetThrough) {
  PushClose();
  window->HandleMessages();
  EXPECT_FALSE(running);
  // The first close comes while running is true: QueryUnload refuses it and clears running.
  ASSERT_NE(window->Handle(), nullptr);  // refused: still open

  PushClose();
  window->HandleMessages();
  // Now that running is false, QueryUnload lets the second close through and the window is
  // destroyed.
  EXPECT_EQ(window->Handle(), nullptr);  // Running was false: it closed
  // The run goes on without a window until it unloads it.
  window->SetBarWidth(10.0f);
  window->HandleMessages();
  // With no window, painting and event handling do nothing, and the width falls back to the fixed
  // 318.
  EXPECT_EQ(window->ClientWidth(), 318.0f);
  // Unloading a window that is already gone returns at once through Destroy.
  window->Unload();
}

TEST_F(SdlWindowTest, QuitCountsAsACloseRequest) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  window->HandleMessages();
  EXPECT_FALSE(running);
  // SDL_QUIT takes the same CloseAttempt path and is refused while running is true.
  EXPECT_NE(window->Handle(), nullptr);
}

TEST_F(SdlWindowTest, TheEndOfTheRunUnloadsTheWindow) {
  running = false;
  window->Unload();
  EXPECT_EQ(window->Handle(), nullptr);
}

TEST(OpenSdlWindow, NoDisplayMeansNoWindowAndNoComplaint) {
  test::ScopedEnv env;
  env.Set("SDL_VIDEODRIVER", nullptr);
  env.Set("DISPLAY", nullptr);
  env.Set("WAYLAND_DISPLAY", nullptr);
  SdlSession session;
  bool running = false;
  // The value is set first so that the test checks OpenSdlWindow clears it.
  std::string whyNot = "x";
  EXPECT_EQ(OpenSdlWindow(running, whyNot), nullptr);
  EXPECT_EQ(whyNot, "");
}

TEST(OpenSdlWindow, AnUnreachableDisplayIsReportedAndNotReplaced) {
  // SDL would quietly fall back to its offscreen driver; that is no window.
  test::ScopedEnv env;
  env.Set("SDL_VIDEODRIVER", nullptr);
  // With DISPLAY set, SdlSession limits SDL to x11 and wayland, so a display that cannot be
  // reached makes SDL_InitSubSystem fail instead of falling back to offscreen.
  env.Set("DISPLAY", ":4711");
  env.Set("WAYLAND_DISPLAY", nullptr);
  SdlSession session;
  bool running = false;
  std::string whyNot;
  EXPECT_EQ(OpenSdlWindow(running, whyNot), nullptr);
  EXPECT_NE(whyNot.find("cannot open the display"), std::string::npos) << whyNot;
}

}  // namespace
}  // namespace zelvanor
