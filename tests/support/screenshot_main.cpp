// hills_screenshot DISPLAY TITLE FILE: saves the window titled TITLE on the
// X display DISPLAY as a PNG file. Used by the run command where no display
// is at hand.
#include <cstdio>

#include "support/x_server.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DISPLAY TITLE FILE\n", argv[0]);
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
