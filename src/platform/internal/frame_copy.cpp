// Frame copies for the window layer (and the in-memory window of the tests).
#include "internal/frame_copy.h"

#include <algorithm>
#include <cstring>

namespace platform {

RECT CopyFrame(const FrameView& frame, RECT area, const PixelTarget& target) {
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::min<LONG>(area.right, frame.width);
  area.bottom = std::min<LONG>(area.bottom, frame.height);
  if (IsEmpty(area) || target.width <= 0 || target.height <= 0) {
    return RECT{0, 0, 0, 0};
  }

  if (frame.width == target.width && frame.height == target.height) {
    const auto bytes = static_cast<std::size_t>(area.right - area.left) * sizeof(std::uint32_t);
    for (LONG y = area.top; y < area.bottom; ++y) {
      std::memcpy(target.pixels + y * target.pitch + area.left, frame.pixels + y * frame.pitch + area.left, bytes);
    }
    return area;
  }

  // Scaled: target pixel (x, y) shows frame pixel (x * fw / tw, y * fh / th).
  // The target rows and columns whose source lies inside `area`:
  const auto first = [](LONG from, int source, int size) {
    return static_cast<LONG>((static_cast<long long>(from) * size + source - 1) / source);
  };
  const RECT out{first(area.left, frame.width, target.width), first(area.top, frame.height, target.height),
                 first(area.right, frame.width, target.width), first(area.bottom, frame.height, target.height)};
  for (LONG y = out.top; y < out.bottom; ++y) {
    const std::uint32_t* source =
        frame.pixels + (static_cast<long long>(y) * frame.height / target.height) * frame.pitch;
    std::uint32_t* row = target.pixels + y * target.pitch;
    for (LONG x = out.left; x < out.right; ++x) {
      row[x] = source[static_cast<long long>(x) * frame.width / target.width];
    }
  }
  return out;
}

}  // namespace platform
