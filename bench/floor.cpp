// hills_floor: the serial floor, the least a frame can cost when the program
// waits for the server every frame. It generates each frame's shades with
// the independent reference, writes the 128 x 128 square into a shared-memory
// image and puts it with raw Xlib (XShmPutImage, then XSync), and nothing
// else: no SDL, no message pump, no device, no clear, no fills. On a screen
// of another depth than 24 each shade is stored as the visual stores it
// (from a table of the 256); on a server that attaches no memory of its
// (a remote one, one without MIT-SHM) the square goes in a plain XPutImage.
// Ends on SIGTERM or SIGINT.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "shades.h"

namespace {

volatile std::sig_atomic_t stop = 0;
extern "C" void OnSignal(int) { stop = 1; }

bool attachFailed = false;
extern "C" int OnError(Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

// An 8-bit value in the place of `mask`: its top bits where the mask is
// narrower, repeated where it is wider.
unsigned long Place(unsigned long value, unsigned long mask) {
  int shift = 0;
  int bits = 0;
  while (mask != 0 && ((mask >> shift) & 1u) == 0) {
    ++shift;
  }
  while (((mask >> (shift + bits)) & 1u) != 0) {
    ++bits;
  }
  const unsigned long v = bits <= 8 ? value >> (8 - bits) : (value << (bits - 8)) | (value >> (16 - bits));
  return v << shift;
}

void Store(XImage* image, int x, int y, unsigned long pixel) {
  char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
  if (image->bits_per_pixel == 16) {
    reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(pixel);
  } else {
    reinterpret_cast<std::uint32_t*>(row)[x] = static_cast<std::uint32_t>(pixel);
  }
}

}  // namespace

int main() {
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "hills_floor: no X display\n");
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
  Visual* visual = DefaultVisual(display, screen);
  unsigned long table[256];
  for (unsigned long s = 0; s < 256; ++s) {
    table[s] = Place(s, visual->red_mask) | Place(s, visual->green_mask) | Place(s, visual->blue_mask);
  }

  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  bool shared = XShmQueryExtension(display);
  if (shared) {
    image = XShmCreateImage(display, visual, DefaultDepth(display, screen), ZPixmap, nullptr, &segment, 800, 600);
    segment.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line * image->height), IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = True;
    XErrorHandler previous = XSetErrorHandler(OnError);
    XShmAttach(display, &segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (attachFailed) {
      image->data = nullptr;
      XDestroyImage(image);
      shmdt(segment.shmaddr);
      shared = false;
    }
  }
  if (!shared) {
    image = XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0, nullptr,
                         800, 600, 32, 0);
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line * image->height)));
  }
  const auto put = [&](int x, int y, unsigned w, unsigned h) {
    if (shared) {
      XShmPutImage(display, window, gc, image, x, y, x, y, w, h, False);
    } else {
      XPutImage(display, window, gc, image, x, y, x, y, w, h);
    }
    XSync(display, False);
  };
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      Store(image, x, y, table[255]);
    }
  }
  put(0, 0, 800, 600);

  bench::Shades shades{};
  std::uint32_t state = 1;
  while (stop == 0) {
    bench::GenerateShades(state, shades);
    for (int row = 0; row < 128; ++row) {
      for (int col = 0; col < 128; ++col) {
        Store(image, col + 50, row + 50, table[shades[static_cast<std::size_t>(row * 128 + col)] & 0xFFu]);
      }
    }
    put(50, 50, 128, 128);
  }
  if (!shared) {
    XDestroyImage(image);  // frees the pixels too
    XCloseDisplay(display);
    return 0;
  }
  XShmDetach(display, &segment);
  image->data = nullptr;  // the segment's, detached below
  XDestroyImage(image);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return 0;
}
