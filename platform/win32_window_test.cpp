// Form1 on Win32: its frame and geometry, the bar's pixels, and Escape and
// close requests reaching the handlers only inside HandleMessages.
#include "platform/win32_window.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "app/options.h"
#include "app/play.h"
#include "os/stop_signals_win32.h"
#include "os/stop_state.h"
#include "resources/score.h"
#include "resources/version.h"

namespace zelvanor {
namespace {

// The colour of one client pixel as the screen shows it.
COLORREF PixelAt(HWND hwnd, int x, int y) {
  const HDC dc = GetDC(hwnd);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return c;
}

TEST(Win32Window, HasTheFixedDialogFrameCentredAndOutOfTheTaskbar) {
  bool running = false;
  Win32Window w(running);
  w.Show();
  w.HandleMessages();
  const HWND h = w.Handle();
  ASSERT_TRUE(h);
  EXPECT_TRUE(IsWindowVisible(h));

  RECT client;
  GetClientRect(h, &client);
  EXPECT_EQ(client.right - client.left, 318);
  EXPECT_EQ(client.bottom - client.top, 29);
  EXPECT_EQ(w.ClientWidth(), 318.0f);

  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(h, GWL_EXSTYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU) << "close box and system menu";
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
  EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
  EXPECT_TRUE(GetWindow(h, GW_OWNER)) << "an owned window has no taskbar button";

  wchar_t caption[64];
  GetWindowTextW(h, caption, 64);
  EXPECT_EQ(std::wstring(caption), L"\"Zelvanor\" by Tobrenk");

  RECT frame;
  GetWindowRect(h, &frame);
  EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
}

TEST(Win32Window, DrawsTheGreenBarAtItsWidth) {
  bool running = true;
  Win32Window w(running);
  w.Show();
  w.HandleMessages();
  const COLORREF green = RGB(0, 192, 0);
  const HWND h = w.Handle();
  EXPECT_EQ(PixelAt(h, 1, 4), green) << "2 pixels wide at start";
  EXPECT_NE(PixelAt(h, 2, 4), green);

  w.SetBarWidth(160.7f);  // whole pixels, rounded down: 160
  EXPECT_NE(PixelAt(h, 100, 10), green) << "drawn at the next message-handling step";
  w.HandleMessages();
  EXPECT_EQ(PixelAt(h, 0, 4), green);
  EXPECT_EQ(PixelAt(h, 159, 24), green);
  EXPECT_NE(PixelAt(h, 160, 10), green);
  EXPECT_NE(PixelAt(h, 50, 3), green) << "4 pixels free above";
  EXPECT_NE(PixelAt(h, 50, 25), green) << "and below";
  EXPECT_EQ(PixelAt(h, 50, 3), GetSysColor(COLOR_BTNFACE));

  w.SetBarWidth(w.ClientWidth());
  w.HandleMessages();
  EXPECT_EQ(PixelAt(h, 317, 10), green) << "edge to edge";
}

TEST(Win32Window, EscapeClearsRunningOnlyWhenMessagesAreHandled) {
  bool running = true;
  Win32Window w(running);
  w.Show();
  w.HandleMessages();
  PostMessageW(w.Handle(), WM_KEYDOWN, 'A', 0);
  w.HandleMessages();
  EXPECT_TRUE(running) << "other keys do nothing";
  PostMessageW(w.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(running) << "the key waits in the queue";
  w.HandleMessages();
  EXPECT_FALSE(running);
}

TEST(Win32Window, CloseIsRefusedWhileRunningThenAllowed) {
  bool running = true;
  Win32Window w(running);
  w.Show();
  w.HandleMessages();
  // What the close box and the system menu send.
  PostMessageW(w.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  w.HandleMessages();
  EXPECT_FALSE(running);
  ASSERT_TRUE(w.Handle()) << "the first close is refused";
  EXPECT_TRUE(IsWindowVisible(w.Handle()));

  PostMessageW(w.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  w.HandleMessages();
  EXPECT_FALSE(w.Handle()) << "with Running false the window closes";
  // The rest of the run may still touch the closed window.
  w.SetBarWidth(100.0f);
  w.HandleMessages();
  EXPECT_EQ(w.ClientWidth(), 318.0f);
  w.Unload();
}

TEST(Win32Window, UnloadClosesTheWindowAtTheEndOfTheRun) {
  bool running = false;
  Win32Window w(running);
  w.Show();
  w.HandleMessages();
  const HWND h = w.Handle();
  w.Unload();
  EXPECT_FALSE(w.Handle());
  EXPECT_FALSE(IsWindow(h));
}

// Ctrl-C in the console arrives on a thread of the console's own. The first
// one stops the windowed run at its next message-handling step, as SIGINT
// does on Linux: while rendering, nothing is written or played.
TEST(Win32Window, CtrlCFromAnotherThreadStopsTheRunWhileRendering) {
  class NoPlayer : public MediaService {
    void Start(const std::string& path) override { throw std::runtime_error("played " + path); }
    double CurrentPosition() override { return 0.0; }
    double Duration() override { return 0.0; }
    void Stop() override {}
  } media;
  MainState m;
  Win32Window window(m.Running);
  const HWND h = window.Handle();
  std::thread console([h] {
    // Once the window is on the screen the run is about to render.
    for (int i = 0; i < 10000 && !IsWindowVisible(h); ++i) Sleep(1);
    EXPECT_TRUE(OnConsoleEvent(CTRL_C_EVENT)) << "the first Ctrl-C is handled, not fatal";
  });
  const int code = PlayWith(SongOf(EmbeddedScore()), m, window, media, [](int ms) { Sleep(ms); });
  console.join();
  stop_state::gSignals.store(0);
  EXPECT_EQ(code, kExitInterrupted);
  EXPECT_FALSE(m.Running);
  EXPECT_FALSE(window.Handle()) << "the window is unloaded at the end of the run";
}

}  // namespace
}  // namespace zelvanor
