// Reading a window's pixels as a frame of the generator, for the harnesses
// that run the real program: the tests' own forward search and matcher, on
// the X helpers' images.
#pragma once

#include "support/frame_search.h"
#include "support/reference_picture.h"
#include "support/x_server.h"

namespace bench {

// Every pixel outside the 128 x 128 square at (50, 50) is white.
inline bool WhiteOutside(const test::Image& image) {
  return reference::WrongOutsideSquare([&image](int x, int y) { return image.At(x, y); }, image.width, image.height) ==
         0;
}

}  // namespace bench
