// A test helper that looks at and talks to a window the way a window manager
// and a user would:
//   x11_probe bar WINDOW     prints "bar N above A below B background R G B":
//                            N columns of bar-green from the left on row 14,
//                            whether rows 3 and 25 are green at column 0 (0/1)
//                            and the colour at the right edge of row 14
//   x11_probe close WINDOW   sends WM_DELETE_WINDOW, as a close box does, and
//                            prints when the server had it (seconds since
//                            the epoch, as bash's EPOCHREALTIME): a stop is
//                            timed from there, not from before the probe
//                            started, which a busy machine can delay
// WINDOW is a decimal or 0x-prefixed id (xdotool prints decimal).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Rgb {
  unsigned r, g, b;
};

Rgb PixelAt(XImage* image, int x, int y) {
  const unsigned long p = XGetPixel(image, x, y);
  auto channel = [p](unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return static_cast<unsigned>((p >> shift) & mask);
  };
  return {channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
}

bool Green(const Rgb& c) { return c.r == 0 && c.g == 192 && c.b == 0; }

int Bar(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 1;
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!image || a.height < 26) return 1;
  int n = 0;
  while (n < a.width && Green(PixelAt(image, n, 14))) ++n;
  const Rgb bg = PixelAt(image, a.width - 1, 14);
  std::printf("bar %d above %d below %d background %u %u %u\n", n, Green(PixelAt(image, 0, 3)),
              Green(PixelAt(image, 0, 25)), bg.r, bg.g, bg.b);
  XDestroyImage(image);
  return 0;
}

int Close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(d, w, False, NoEventMask, &e)) return 1;
  XSync(d, False);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::printf("%lld.%06ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
  return 0;
}

int ErrorHandler(Display*, XErrorEvent* e) {
  std::fprintf(stderr, "x11_probe: X error %d\n", e->error_code);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "bar") != 0 && std::strcmp(argv[1], "close") != 0)) {
    std::fputs("usage: x11_probe bar|close WINDOW\n", stderr);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fputs("x11_probe: cannot open the display\n", stderr);
    return 1;
  }
  XSetErrorHandler(ErrorHandler);
  const Window w = std::strtoul(argv[2], nullptr, 0);
  const int rc = std::strcmp(argv[1], "bar") == 0 ? Bar(d, w) : Close(d, w);
  XCloseDisplay(d);
  return rc;
}
