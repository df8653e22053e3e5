// Test helper run beside Zelvanor.exe in the same wine session: finds the
// program's window and reports on it, or starts the program as Explorer would.
//   winprobe wait SECONDS   exit 0 once the window is visible, 1 at timeout
//   winprobe inspect        prints the window's geometry, styles and where its
//                           close box is on the screen
//   winprobe detached EXE ARGS...
//                           starts EXE as Explorer would, with no console and
//                           no standard handles; prints the text of the message
//                           box it shows, dismisses it, and exits with its code
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr wchar_t kCaption[] = L"\"Zelvanor\" by Tobrenk";

HWND FindForm() {
  const HWND h = FindWindowW(nullptr, kCaption);
  return h && IsWindowVisible(h) ? h : nullptr;
}

bool WaitForForm(double seconds) {
  for (int waited = 0;; waited += 20) {
    if (FindForm()) return true;
    if (waited >= seconds * 1000) return false;
    Sleep(20);
  }
}

int Inspect(HWND h) {
  RECT client;
  GetClientRect(h, &client);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  RECT frame;
  GetWindowRect(h, &frame);
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(h, GWL_EXSTYLE);
  std::printf("client %ldx%ld at %ld,%ld\n", client.right, client.bottom, origin.x, origin.y);
  std::printf("frame %ld,%ld %ldx%ld screen %dx%d\n", frame.left, frame.top,
              frame.right - frame.left, frame.bottom - frame.top, GetSystemMetrics(SM_CXSCREEN),
              GetSystemMetrics(SM_CYSCREEN));
  // The close box: the first point from the right of the caption's middle
  // line that the window itself counts as its close button.
  const int midY =
      frame.top + GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  for (int x = frame.right - 1; x > frame.left; --x) {
    if (SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(x, midY)) == HTCLOSE) {
      std::printf("closebox %d,%d\n", x - 4, midY);
      break;
    }
  }
  std::printf("sysmenu %d sizable %d minbox %d maxbox %d dialogframe %d appwindow %d owned %d\n",
              (style & WS_SYSMENU) != 0, (style & WS_THICKFRAME) != 0,
              (style & WS_MINIMIZEBOX) != 0, (style & WS_MAXIMIZEBOX) != 0,
              (exStyle & WS_EX_DLGMODALFRAME) != 0, (exStyle & WS_EX_APPWINDOW) != 0,
              GetWindow(h, GW_OWNER) != nullptr);
  return 0;
}

}  // namespace

// The message box a program shows, as "title: text", or "" after `seconds`.
std::string WaitForBox(double seconds) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (const HWND box = FindWindowW(L"#32770", L"Zelvanor")) {
      char text[1024] = "";
      GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the box's message
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return text;
    }
    Sleep(20);
  }
  return "";
}

int Detached(int argc, char** argv) {
  std::string command;
  for (int i = 2; i < argc; ++i) command += std::string(i > 2 ? " \"" : "\"") + argv[i] + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      nullptr, &si, &pi)) {
    std::fprintf(stderr, "winprobe: cannot start %s\n", command.c_str());
    return 125;
  }
  std::printf("box: %s\n", WaitForBox(10).c_str());
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 124);
    return 124;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  return static_cast<int>(code);
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "detached") == 0) return Detached(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "wait") == 0)
    return WaitForForm(std::atof(argv[2])) ? 0 : 1;
  const HWND h = FindForm();
  if (!h) {
    std::fputs("winprobe: no window\n", stderr);
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "inspect") == 0) return Inspect(h);
  std::fputs("usage: winprobe wait SECONDS | inspect | detached EXE ARGS...\n", stderr);
  return 2;
}
