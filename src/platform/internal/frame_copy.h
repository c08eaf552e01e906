// Copying a frame into a window's pixels: row by row where the sizes agree,
// nearest-neighbour scaled where they do not.
#pragma once

#include "internal/window_present.h"

namespace platform {

struct PixelTarget {
  std::uint32_t* pixels;
  int width;
  int height;
  std::ptrdiff_t pitch;  // in pixels
};

// Copies the part `area` of `frame` (clipped to it) into `target`, which
// shows the whole frame scaled to its own size. Returns the rectangle of the
// target that was written.
RECT CopyFrame(const FrameView& frame, RECT area, const PixelTarget& target);

// The whole of a frame.
inline RECT WholeFrame(const FrameView& frame) { return RECT{0, 0, frame.width, frame.height}; }
// What a window's buffer lacks when it holds nothing of any frame (CopyFrame
// clips it to the frame).
constexpr RECT kAnyWholeFrame{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};

inline bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Widens `into` to bound `r` as well; an empty `r` adds nothing.
inline void Unite(RECT& into, const RECT& r) {
  if (IsEmpty(r)) {
    return;
  }
  if (IsEmpty(into)) {
    into = r;
    return;
  }
  into.left = r.left < into.left ? r.left : into.left;
  into.top = r.top < into.top ? r.top : into.top;
  into.right = r.right > into.right ? r.right : into.right;
  into.bottom = r.bottom > into.bottom ? r.bottom : into.bottom;
}

}  // namespace platform
