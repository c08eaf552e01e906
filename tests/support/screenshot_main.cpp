// hills_screenshot DISPLAY TITLE FILE: saves the window titled TITLE on the
// X display DISPLAY as a PNG file. Used by the run command where no display
// is at hand.
// hills_screenshot --check FILE: says whether such a file shows a frame of
// hills: an 800 x 600 white window with the 128 x 128 gray picture at
// (50, 50), black where no hill rises.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/x_server.h"

namespace {

int Check(const char* path) {
  const auto image = test::ReadPng(path);
  if (!image) {
    std::fprintf(stderr, "%s: not a screenshot of ours\n", path);
    return 1;
  }
  if (image->width != 800 || image->height != 600) {
    std::fprintf(stderr, "%s: %d x %d, not the 800 x 600 window\n", path, image->width, image->height);
    return 1;
  }
  int black = 0;
  int lit = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const std::uint32_t p = image->At(x, y);
      const bool inPicture = x >= 50 && x < 178 && y >= 50 && y < 178;
      const bool gray = (p >> 16) == (p & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF);
      if (inPicture ? !gray : p != 0xFFFFFF) {
        std::fprintf(stderr, "%s: pixel (%d, %d) is %06X, not %s\n", path, x, y, static_cast<unsigned>(p),
                     inPicture ? "gray" : "white");
        return 1;
      }
      if (inPicture) {
        (p == 0 ? black : lit) += 1;
      }
    }
  }
  // Hills never cover the picture: most of it is black, some of it lit.
  if (black < 128 * 128 / 2 || lit == 0) {
    std::fprintf(stderr, "%s: %d black and %d lit pixels in the picture: no hills\n", path, black, lit);
    return 1;
  }
  std::printf("%s: the 128 x 128 picture at (50, 50) on white, %d of its pixels lit\n", path, lit);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
    return Check(argv[2]);
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DISPLAY TITLE FILE | --check FILE\n", argv[0]);
    return 2;
  }
  test::XClient x(argv[1]);
  if (!x.ok()) {
    std::fprintf(stderr, "%s: cannot reach the display %s\n", argv[0], argv[1]);
    return 1;
  }
  const unsigned long window = x.FindWindow(argv[2], std::chrono::seconds(10));
  const auto image = window != 0 ? x.Grab(window) : std::nullopt;
  if (!image || !test::WritePng(*image, argv[3])) {
    std::fprintf(stderr, "%s: no window titled \"%s\" to save\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
