// hills_floor: the serial floor, the least a frame can cost when the program
// waits for the server every frame. It generates each frame's shades with
// the independent reference, writes the 128 x 128 square into a shared-memory
// image and puts it with raw Xlib (XShmPutImage, then XSync), and nothing
// else: no SDL, no message pump, no device, no clear, no fills. Ends on
// SIGTERM or SIGINT.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <csignal>
#include <cstdio>

#include "shades.h"

namespace {

volatile std::sig_atomic_t stop = 0;
extern "C" void OnSignal(int) { stop = 1; }

}  // namespace

int main() {
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "hills_floor: no X display with MIT-SHM\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display, screen);
  attributes.override_redirect = True;
  const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, 800, 600, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
  XStoreName(display, window, "hills floor");
  XMapWindow(display, window);
  const GC gc = XCreateGC(display, window, 0, nullptr);

  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  nullptr, &segment, 800, 600);
  segment.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line * image->height), IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = True;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);

  auto* pixels = reinterpret_cast<std::uint32_t*>(image->data);
  const int pitch = image->bytes_per_line / 4;
  for (int i = 0; i < pitch * 600; ++i) {
    pixels[i] = 0xFFFFFFu;
  }
  XShmPutImage(display, window, gc, image, 0, 0, 0, 0, 800, 600, False);
  XSync(display, False);

  bench::Shades shades{};
  std::uint32_t state = 1;
  while (stop == 0) {
    bench::GenerateShades(state, shades);
    for (int row = 0; row < 128; ++row) {
      for (int col = 0; col < 128; ++col) {
        const std::uint32_t s = shades[static_cast<std::size_t>(row * 128 + col)];
        pixels[(row + 50) * pitch + col + 50] = (s << 16) | (s << 8) | s;
      }
    }
    XShmPutImage(display, window, gc, image, 50, 50, 50, 50, 128, 128, False);
    XSync(display, False);
  }
  XShmDetach(display, &segment);
  image->data = nullptr;  // the segment's, detached below
  XDestroyImage(image);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return 0;
}
