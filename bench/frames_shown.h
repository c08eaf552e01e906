// Reading a window's pixels as a frame of the generator, for the harnesses
// that run the real program.
#pragma once

#include "shades.h"
#include "support/x_server.h"

namespace bench {

// Every pixel outside the 128 x 128 square at (50, 50) is white.
inline bool WhiteOutside(const test::Image& image) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool inside = x >= 50 && x <= 177 && y >= 50 && y <= 177;
      if (!inside && image.At(x, y) != 0xFFFFFFu) {
        return false;
      }
    }
  }
  return true;
}

// The square at (50, 50) shows these shades.
inline bool SquareShows(const test::Image& image, const Shades& shades) {
  for (int row = 0; row < 128; ++row) {
    for (int col = 0; col < 128; ++col) {
      const std::uint32_t s = shades[static_cast<std::size_t>(row * 128 + col)];
      if (image.At(col + 50, row + 50) != ((s << 16) | (s << 8) | s)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace bench
