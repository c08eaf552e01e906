// The one size policy of the seam: no window system is asked to make, fill
// or show a window larger than its frames may hold.
#pragma once

#include <algorithm>
#include <cstdint>

#include "backends/backend.h"

namespace windowing {

struct Size {
  int width = 0;
  int height = 0;
};

// The size a window is made at: each side at most backends::kLargestSide
// (a window asked larger is made that large), and never below 0.
constexpr Size SizeToMake(int width, int height) {
  return {std::clamp(width, 0, backends::kLargestSide), std::clamp(height, 0, backends::kLargestSide)};
}

// The size a window's frames and fills are asked at once the desktop made
// its client area `width` x `height`: that size where frames of it hold no
// more than backends::kMostFramePixels, else `last`, the size they were asked
// at before: a window resized past what frames may hold keeps the frames it
// had, scaled or cut to it.
constexpr Size SizeToShow(int width, int height, Size last) {
  if (width < 0 || height < 0 || std::int64_t{width} * height > backends::kMostFramePixels) {
    return last;
  }
  return {width, height};
}

}  // namespace windowing
