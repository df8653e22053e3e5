/*
 * Builds the program's single fixed-size window on Win32 and routes its messages to the shared run
 * logic. The constructor registers the window class once per process and creates a hidden owner
 * window, then the visible window, passing `this` through the creation parameters. `Procedure`
 * stores that pointer at `WM_NCCREATE` and forwards later messages to `OnMessage`. Messages are
 * dispatched only inside `HandleMessages`, so `KeyDown` and `QueryUnload` change `running_` only
 * there. `SetBarWidth` marks a strip dirty and `Paint` fills the bar. After `WM_NCDESTROY` clears
 * `hwnd_`, every method still works without touching the destroyed window.
 */
#include "platform/win32_window.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "os/created_files.h"
#include "resources/version.h"

namespace zelvanor {
namespace {

constexpr wchar_t kClassName[] = L"ZelvanorForm1";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // no size, min or max box
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
constexpr COLORREF kBarColour = RGB(0, 192, 0);
constexpr int kIconId = 1;

// `GetLastError` is read here, so callers must build the error before any other Windows call that
// could overwrite it.
std::runtime_error WindowError(const char* what) {
  return std::runtime_error(std::string(what) + " (Windows error " +
                            std::to_string(GetLastError()) + ")");
}

std::wstring Widen(const char* utf8) {
  // The count includes the terminating null: "Zelvanor" gives n = 9, so the string holds 8
  // characters. The second call writes the null into the string's own terminator slot. A failed
  // conversion (n = 0) yields an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring s(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, s.data(), n);
  return s;
}

void RegisterClassOnce(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW c{};
  // A second window in the same process finds the class already registered and reuses it.
  if (GetClassInfoExW(instance, kClassName, &c)) return;
  c.cbSize = sizeof c;
  c.lpfnWndProc = procedure;
  c.hInstance = instance;
  c.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  c.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXSMICON),
                                            GetSystemMetrics(SM_CYSMICON), 0));
  c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  c.lpszClassName = kClassName;
  if (!RegisterClassExW(&c)) throw WindowError("cannot register the window class");
}

}  // namespace

Win32Window::Win32Window(bool& running)
    : running_(running), barWidth_(DrawnBarWidth(kBarStartWidth, kClientWidth)) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterClassOnce(instance, &Win32Window::Procedure);
  RECT frame{0, 0, kClientWidth, kClientHeight};
  // Grows the 318 x 29 client rectangle by the caption and frame for these styles, so the client
  // area keeps exactly that size.
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  owner_ =
      CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!owner_) throw WindowError("cannot create the window");
  barBrush_ = CreateSolidBrush(kBarColour);
  // Passing `this` as the creation parameter lets `Procedure` find the object. `hwnd_` is already
  // set from inside `Procedure` before this call returns.
  hwnd_ = CreateWindowExW(kExStyle, kClassName, Widen(ZELVANOR_CAPTION).c_str(), kStyle, 0, 0,
                          frame.right - frame.left, frame.bottom - frame.top, owner_, nullptr,
                          instance, this);
  if (!hwnd_) {
    // The error is built before the cleanup calls, which could otherwise replace the error code it
    // reports.
    const auto error = WindowError("cannot create the window");
    DestroyWindow(owner_);
    DeleteObject(barBrush_);
    throw error;
  }
}

Win32Window::~Win32Window() {
  if (hwnd_) DestroyWindow(hwnd_);
  if (owner_) DestroyWindow(owner_);
  if (barBrush_) DeleteObject(barBrush_);
}

void Win32Window::Show() {
  if (!hwnd_) return;
  RECT r;
  GetWindowRect(hwnd_, &r);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  // Uses the outer frame size, so the whole frame is centred. `SWP_NOSIZE` keeps the size from the
  // constructor.
  SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
}

void Win32Window::Unload() {
  // Sent, not posted: the close runs through `WM_CLOSE` and `QueryUnload` before this returns.
  if (hwnd_) SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void Win32Window::HandleMessages() {
  MSG msg;
  // Does not block: returns once the queue is empty. A null window takes messages for the owner
  // window too.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

float Win32Window::ClientWidth() {
  RECT r;
  // Once the window is closed, or the query fails, this reports the designed width.
  if (!hwnd_ || !GetClientRect(hwnd_, &r)) return static_cast<float>(kClientWidth);
  return static_cast<float>(r.right - r.left);
}

void Win32Window::SetBarWidth(float width) {
  const int w = DrawnBarWidth(width, static_cast<int>(ClientWidth()));
  if (w == barWidth_) return;
  // Repaint only the strip between the old and the new right edge; it is
  // drawn at the next message-handling step.
  RECT changed{std::min(w, barWidth_), kBarTop, std::max(w, barWidth_), kBarTop + kBarHeight};
  barWidth_ = w;
  // Erasing the background matters when the bar shrinks: the uncovered strip gets the class's
  // button-face brush again.
  if (hwnd_) InvalidateRect(hwnd_, &changed, TRUE);
}

void Win32Window::Paint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd_, &ps);
  const RECT bar{0, kBarTop, barWidth_, kBarTop + kBarHeight};
  FillRect(dc, &bar, barBrush_);
  EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK Win32Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // `WM_NCCREATE` is the first message carrying the creation parameters. Earlier messages find no
  // pointer and go to the default procedure.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (!self->hwnd_) self->hwnd_ = hwnd;  // messages sent during CreateWindowEx
  return self->OnMessage(message, wParam, lParam);
}

LRESULT Win32Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      KeyDown(running_, static_cast<int16_t>(wParam));
      return 0;
    case WM_CLOSE: {
      // The close box, the system menu, Alt+F4 and the program's own unload
      // all arrive here.
      int16_t cancel = 0;
      QueryUnload(running_, cancel);
      if (!cancel) DestroyWindow(hwnd_);
      return 0;
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ENDSESSION:
      // The user logs off or Windows shuts down: the process may end as soon
      // as this returns, with no time to wind down.
      if (wParam) RemoveCreatedFiles();
      return 0;
    case WM_NCDESTROY: {
      const HWND hwnd = hwnd_;
      hwnd_ = nullptr;
      // Clearing the pointer sends any later message for this handle to the default procedure.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

}  // namespace zelvanor
